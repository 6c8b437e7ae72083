<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        Schema::create('checkins', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('gym_member_id')->constrained('gym_members')->cascadeOnDelete();
            $table->foreignUuid('membership_id')->nullable()->constrained('memberships')->nullOnDelete();
            // qr | card | badge | code | manual | face | fingerprint | panel | box
            $table->string('method', 16);
            $table->uuid('section_id')->nullable();
            $table->string('device')->nullable();
            $table->timestamp('occurred_at');
            $table->unsignedBigInteger('recorded_by')->nullable();
            $table->timestamp('voided_at')->nullable();
            $table->unsignedBigInteger('voided_by')->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'occurred_at']);
            $table->index(['gym_id', 'gym_member_id']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('checkins');
    }
};

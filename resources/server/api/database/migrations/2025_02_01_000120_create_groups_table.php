<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // Training groups with their weekly class times. Soft-deleted, so
        // that memberships for a group keep naming it.
        Schema::create('groups', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->string('name', 100);
            $table->text('description')->nullable();
            // null: no limit
            $table->unsignedInteger('capacity')->nullable();
            // a staff user coaching the group, or else a coach's name as free text
            $table->foreignId('coach_id')->nullable()->constrained('users')->nullOnDelete();
            $table->string('coach_name', 100)->nullable();
            $table->string('color', 7)->nullable();
            $table->string('sport', 32)->nullable();
            $table->boolean('is_active')->default(true);
            // list of {day: 0 = Sunday .. 6, start: "HH:MM", end: "HH:MM"}
            $table->json('schedule');
            $table->timestamps();
            $table->softDeletes();
            $table->index(['gym_id', 'deleted_at', 'is_active']);
            $table->index('coach_id');
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('groups');
    }
};

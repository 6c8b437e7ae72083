<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        Schema::create('drop_in_types', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->string('name');
            $table->decimal('price', 12, 2)->default(0);
            $table->boolean('is_active')->default(true);
            $table->timestamps();
            $table->softDeletes();
            $table->index(['gym_id', 'deleted_at']);
        });

        // Single sessions sold to people who are not members.
        Schema::create('drop_ins', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('gym_drop_in_type_id')->nullable()->constrained('drop_in_types')->nullOnDelete();
            $table->string('type_name');
            $table->decimal('amount', 12, 2)->default(0);
            $table->string('name')->nullable();
            $table->string('phone', 32)->nullable();
            $table->string('photo')->nullable();
            $table->timestamp('occurred_at');
            $table->unsignedBigInteger('recorded_by')->nullable();
            $table->timestamp('canceled_at')->nullable();
            $table->unsignedBigInteger('canceled_by')->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'occurred_at']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('drop_ins');
        Schema::dropIfExists('drop_in_types');
    }
};

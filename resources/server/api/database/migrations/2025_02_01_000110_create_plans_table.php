<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // The membership plans a gym sells. Soft-deleted, so that memberships
        // sold with a plan keep naming it.
        Schema::create('plans', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->string('name', 100);
            $table->decimal('price', 12, 2);
            $table->unsignedInteger('duration_days');
            // null: unlimited visits
            $table->unsignedInteger('sessions_limit')->nullable();
            $table->text('description')->nullable();
            $table->json('features');
            $table->boolean('is_featured')->default(false);
            // visible in the app and offered at the desk
            $table->boolean('is_active')->default(true);
            // ids of the sections it lets in; null: every section
            $table->json('section_ids')->nullable();
            $table->string('sport', 32)->nullable();
            // week days (0 = Sunday) and daily time slots it lets in; null: any
            $table->json('allowed_days')->nullable();
            $table->json('time_slots')->nullable();
            $table->unsignedInteger('weekly_limit')->nullable();
            $table->timestamps();
            $table->softDeletes();
            $table->index(['gym_id', 'deleted_at', 'is_active']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('plans');
    }
};

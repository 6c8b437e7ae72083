<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * What members see of the gym in their app: the profile fields of the gym,
 * its equipment, its posts (announcements) and the notifications sent for
 * them (one row per post notified, with how many members it reached).
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            $table->text('description')->nullable();
            $table->string('email')->nullable();
            $table->decimal('latitude', 10, 7)->nullable();
            $table->decimal('longitude', 10, 7)->nullable();
            // JSON lists of amenity names and sport keys, and the opening
            // hours as {day: null | ["HH:MM", "HH:MM"]}.
            $table->text('amenities')->nullable();
            $table->text('sports')->nullable();
            $table->text('opening_hours')->nullable();
        });

        Schema::create('gym_equipment', function (Blueprint $table): void {
            $table->id();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->string('name');
            $table->string('category', 100)->default('General');
            $table->unsignedInteger('quantity')->default(1);
            // available, maintenance or out_of_order.
            $table->string('status', 16)->default('available');
            $table->string('image')->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'category']);
        });

        Schema::create('announcements', function (Blueprint $table): void {
            $table->id();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignId('created_by')->nullable()->constrained('users')->nullOnDelete();
            $table->string('title')->nullable();
            $table->text('body')->nullable();
            // info, warning or promotion.
            $table->string('type', 16)->default('info');
            $table->string('image')->nullable();
            $table->boolean('is_active')->default(true);
            $table->timestamp('expires_at')->nullable();
            $table->boolean('send_notification')->default(false);
            $table->timestamp('notified_at')->nullable();
            $table->unsignedInteger('likes_count')->default(0);
            $table->timestamps();
            $table->index(['gym_id', 'created_at']);
        });

        Schema::create('gym_notifications', function (Blueprint $table): void {
            $table->id();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignId('announcement_id')->nullable()->constrained()->nullOnDelete();
            $table->string('title')->nullable();
            $table->text('body')->nullable();
            // How many of the gym's members with the app it was addressed to.
            $table->unsignedInteger('recipients')->default(0);
            $table->timestamps();
            $table->index(['gym_id', 'created_at']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('gym_notifications');
        Schema::dropIfExists('announcements');
        Schema::dropIfExists('gym_equipment');
        Schema::table('gyms', function (Blueprint $table): void {
            $table->dropColumn(['description', 'email', 'latitude', 'longitude', 'amenities', 'sports', 'opening_hours']);
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        Schema::create('gym_members', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->unsignedInteger('member_number');
            $table->string('full_name');
            // Stored in international form (+213...).
            $table->string('phone', 32)->nullable();
            $table->string('gender', 8)->nullable();
            $table->date('date_of_birth')->nullable();
            $table->string('guardian_name')->nullable();
            $table->string('guardian_phone', 32)->nullable();
            $table->string('license_number')->nullable();
            $table->date('license_expires_on')->nullable();
            $table->date('medical_expires_on')->nullable();
            $table->text('notes')->nullable();
            // A path on the public disk.
            $table->string('photo')->nullable();
            // The code printed on the member's card (QR and text).
            $table->string('card_code', 12);
            $table->string('checkin_code', 4)->nullable();
            // The RFID card's number, decimal digits without leading zeros.
            $table->string('badge_number', 20)->nullable();
            // The member's user id on the gym's fingerprint terminals.
            $table->string('device_pin', 32)->nullable();
            $table->string('status', 16)->default('active');
            // The member's phone-app account, when linked.
            $table->unsignedBigInteger('user_id')->nullable();
            $table->json('document_issues')->nullable();
            $table->timestamp('joined_at')->nullable();
            $table->timestamp('last_checkin_at')->nullable();
            $table->unsignedInteger('checkins_count')->default(0);
            // In the bin since deleted_at; deleted for good after purge_at.
            $table->timestamp('deleted_at')->nullable();
            $table->timestamp('purge_at')->nullable();
            $table->timestamps();

            $table->unique(['gym_id', 'member_number']);
            $table->unique(['gym_id', 'card_code']);
            $table->unique(['gym_id', 'checkin_code']);
            $table->unique(['gym_id', 'badge_number']);
            $table->unique(['gym_id', 'device_pin']);
            // The list's sorts and the bin.
            $table->index(['gym_id', 'deleted_at', 'joined_at']);
            $table->index(['gym_id', 'full_name']);
            $table->index(['gym_id', 'last_checkin_at']);
            $table->index(['gym_id', 'phone']);
            $table->index(['gym_id', 'purge_at']);
            $table->index('user_id');
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('gym_members');
    }
};

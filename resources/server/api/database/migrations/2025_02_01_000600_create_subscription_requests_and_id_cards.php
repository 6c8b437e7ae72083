<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * Requests to join a gym (or to renew at it) sent from members' phones, and
 * the ID card an app user sends with them:
 * - subscription_requests: one request, decided once by the desk; a renewal
 *   names the member it renews (gym_member_id), an approval names the
 *   membership it sold (membership_id). The member and the membership are
 *   plain ids, without foreign keys: a member purged from the bin must not
 *   take its requests with it, and an approval reads a gone member as gone;
 * - users.id_card: a path on the private `local` disk.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::create('subscription_requests', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            // The app user who asked (not a staff account: no foreign key,
            // as gym_members.user_id).
            $table->unsignedBigInteger('user_id');
            $table->uuid('gym_member_id')->nullable();
            $table->foreignUuid('plan_id')->nullable()->constrained('plans')->nullOnDelete();
            $table->text('message')->nullable();
            $table->string('status', 16)->default('pending');
            $table->string('rejection_reason', 500)->nullable();
            $table->unsignedBigInteger('decided_by')->nullable();
            $table->timestamp('decided_at')->nullable();
            $table->uuid('membership_id')->nullable();
            $table->timestamps();

            // The requests page: one status tab, newest first.
            $table->index(['gym_id', 'status', 'created_at']);
            $table->index('user_id');
        });

        Schema::table('users', function (Blueprint $table): void {
            $table->string('id_card')->nullable();
        });
    }

    public function down(): void
    {
        Schema::table('users', function (Blueprint $table): void {
            $table->dropColumn('id_card');
        });
        Schema::dropIfExists('subscription_requests');
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * The one-time codes the desk gives a member for the phone app
 * (App\Services\Members\MemberApp), kept only as keyed hashes:
 * - gym_members.link_code_hash / link_code_expires_at: the code that links
 *   an app account to the member; app_codes_issued: the instants of the
 *   codes given for the member within the last hour (a JSON list), which
 *   caps how many may be given;
 * - users.reset_code_hash / reset_code_expires_at / reset_code_attempts:
 *   the code that lets an app user choose a new password, and the wrong
 *   tries made with it.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->string('link_code_hash', 64)->nullable();
            $table->timestamp('link_code_expires_at')->nullable();
            $table->text('app_codes_issued')->nullable();
            $table->index('link_code_hash');
        });

        Schema::table('users', function (Blueprint $table): void {
            $table->string('reset_code_hash', 64)->nullable();
            $table->timestamp('reset_code_expires_at')->nullable();
            $table->unsignedSmallInteger('reset_code_attempts')->default(0);
        });
    }

    public function down(): void
    {
        Schema::table('users', function (Blueprint $table): void {
            $table->dropColumn(['reset_code_hash', 'reset_code_expires_at', 'reset_code_attempts']);
        });
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->dropIndex(['link_code_hash']);
            $table->dropColumn(['link_code_hash', 'link_code_expires_at', 'app_codes_issued']);
        });
    }
};

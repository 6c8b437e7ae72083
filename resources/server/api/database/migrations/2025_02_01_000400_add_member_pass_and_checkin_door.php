<?php

use App\Services\Checkin\MemberPass;
use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Schema;

/**
 * For deciding at the door:
 * - gym_members.pass_secret: the key that signs the member's phone pass
 *   (App\Services\Checkin\MemberPass); existing members are given one here;
 * - checkins.door: the door a visit came through ("gate:<gate id>"), when
 *   it came through a gate;
 * - a member's visits by time, so that the visits of the member's day (a
 *   re-entry, a double read of the same card) are found without reading
 *   all of the member's visits.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->string('pass_secret', 64)->nullable();
        });
        DB::table('gym_members')->whereNull('pass_secret')->select('id')->orderBy('id')->chunk(500, function ($members): void {
            foreach ($members as $member) {
                DB::table('gym_members')->where('id', $member->id)->update(['pass_secret' => MemberPass::newSecret()]);
            }
        });

        Schema::table('checkins', function (Blueprint $table): void {
            $table->string('door', 64)->nullable();
            $table->index(['gym_id', 'gym_member_id', 'voided_at', 'occurred_at'], 'checkins_member_day_index');
        });
    }

    public function down(): void
    {
        Schema::table('checkins', function (Blueprint $table): void {
            $table->dropIndex('checkins_member_day_index');
            $table->dropColumn('door');
        });
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->dropColumn('pass_secret');
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * What the desks' offline copies need (App\Services\Desk):
 * - the gym's check-in settings, which the check-in list carries to the
 *   desks so that they decide at the door as the server would;
 * - desk_removals: the ids of rows deleted for good, so that a desk that
 *   asks for what changed since a time also learns what disappeared;
 * - an index to read each membership's visits (this week's count and the
 *   last one) without going through the gym's whole visit history, and
 *   indexes to find the rows changed since a time.
 */
return new class extends Migration
{
    private const CHANGED = ['gym_members', 'memberships', 'payments', 'checkins', 'drop_ins'];

    public function up(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            // Which ways in are accepted at the door.
            $table->boolean('allow_member_qr')->default(true);
            $table->boolean('allow_card')->default(true);
            $table->boolean('allow_checkin_code')->default(true);
            // A member pass changes every qr_period seconds and is accepted
            // up to qr_window steps away from the current one.
            $table->unsignedSmallInteger('qr_period')->default(30);
            $table->unsignedSmallInteger('qr_window')->default(1);
            // How early before a time slot or a class a member may come in.
            $table->unsignedSmallInteger('early_entry_minutes')->default(15);
        });

        Schema::create('desk_removals', function (Blueprint $table): void {
            $table->id();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            // "members" or "memberships"
            $table->string('table_name', 32);
            $table->uuid('row_id');
            $table->timestamp('removed_at');
            $table->index(['gym_id', 'removed_at']);
        });

        Schema::table('checkins', function (Blueprint $table): void {
            $table->index(['gym_id', 'membership_id', 'voided_at', 'occurred_at'], 'checkins_membership_visits_index');
        });
        // What changed since a time, table by table.
        foreach (self::CHANGED as $name) {
            Schema::table($name, function (Blueprint $table): void {
                $table->index(['gym_id', 'updated_at']);
            });
        }
    }

    public function down(): void
    {
        foreach (self::CHANGED as $name) {
            Schema::table($name, function (Blueprint $table): void {
                $table->dropIndex(['gym_id', 'updated_at']);
            });
        }
        Schema::table('checkins', function (Blueprint $table): void {
            $table->dropIndex('checkins_membership_visits_index');
        });
        Schema::dropIfExists('desk_removals');
        Schema::table('gyms', function (Blueprint $table): void {
            $table->dropColumn(['allow_member_qr', 'allow_card', 'allow_checkin_code', 'qr_period', 'qr_window', 'early_entry_minutes']);
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * For the dashboard's and the finances' memberships active today: the
 * memberships still marked active (the hourly expiry marks the ended ones)
 * are one range of this index, member after member, holding what decides
 * whether each is active today, so that the active members and which of
 * them expire soon are counted from those few entries, without sorting,
 * rather than from every membership the gym ever sold.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('memberships', function (Blueprint $table): void {
            $table->index(['gym_id', 'status', 'gym_member_id', 'end_date', 'start_date', 'sessions_total', 'sessions_used'], 'memberships_gym_status_member_index');
        });
    }

    public function down(): void
    {
        Schema::table('memberships', function (Blueprint $table): void {
            $table->dropIndex('memberships_gym_status_member_index');
        });
    }
};

<?php

use App\Services\Members\MemberDates;
use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Schema;

/**
 * For the members list's date sorts and membership filters: each member's
 * latest membership's end and start and the last end of any of their
 * memberships, on the member's row (kept by App\Services\Members\MemberDates;
 * existing rows are filled here), each indexed after the gym so that a page
 * sorted or filtered on them is read in the index's order. The bin's
 * column comes after the dates, not before: an index led by (gym, bin)
 * that does not hold what a query reads would tempt the database away from
 * the plans of the list's other orders.
 */
return new class extends Migration
{
    private const COLUMNS = ['latest_end_date', 'latest_start_date', 'memberships_end_date'];

    /** The sorted columns and their indexes' names. */
    private const SORTED = ['latest_end_date' => 'gym_members_latest_end', 'latest_start_date' => 'gym_members_latest_start'];

    public function up(): void
    {
        Schema::table('gym_members', function (Blueprint $table): void {
            foreach (self::COLUMNS as $column) {
                $table->date($column)->nullable();
            }
        });

        foreach (DB::table('gyms')->orderBy('id')->pluck('id') as $gymId) {
            MemberDates::refreshGym((int) $gymId);
        }

        Schema::table('gym_members', function (Blueprint $table): void {
            $table->index(['gym_id', 'memberships_end_date', 'deleted_at', 'id'], 'gym_members_memberships_end_index');
        });
        // Each date in both orders, then by number: "soonest first" and
        // "latest first" both list the members of one day by number.
        // Standard SQL (a descending key), which the schema builder cannot write.
        foreach (self::SORTED as $column => $name) {
            DB::statement("create index {$name}_index on gym_members (gym_id, $column, member_number, deleted_at)");
            DB::statement("create index {$name}_desc_index on gym_members (gym_id, $column desc, member_number, deleted_at)");
        }
    }

    public function down(): void
    {
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->dropIndex('gym_members_memberships_end_index');
        });
        foreach (self::SORTED as $name) {
            DB::statement("drop index {$name}_index");
            DB::statement("drop index {$name}_desc_index");
        }
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->dropColumn(self::COLUMNS);
        });
    }
};

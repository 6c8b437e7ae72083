<?php

use App\Services\Members\SearchName;
use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Schema;

/**
 * For the members list: the name as it is searched and sorted, without
 * accents or case, kept in search_name (App\Models\Member sets it on every
 * save; existing rows are filled here); members by creation for the
 * "recent" sort; and a member's memberships latest end first, so that the
 * latest membership (not canceled, ending last, first created on a tie) is
 * the first entry of the index, read without touching the table.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->string('search_name')->nullable();
        });

        DB::table('gym_members')->select(['id', 'full_name'])->orderBy('id')->chunk(500, function ($members): void {
            foreach ($members as $member) {
                DB::table('gym_members')->where('id', $member->id)->update(['search_name' => SearchName::of($member->full_name)]);
            }
        });

        Schema::table('gym_members', function (Blueprint $table): void {
            $table->index(['gym_id', 'search_name', 'member_number']);
            $table->index(['gym_id', 'deleted_at', 'created_at']);
        });

        // Standard SQL (a descending key), which the schema builder cannot write.
        DB::statement('create index memberships_member_latest_index on memberships '
            . '(gym_id, gym_member_id, end_date desc, created_at, id, status, start_date)');
    }

    public function down(): void
    {
        DB::statement('drop index memberships_member_latest_index');
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->dropIndex(['gym_id', 'search_name', 'member_number']);
            $table->dropIndex(['gym_id', 'deleted_at', 'created_at']);
            $table->dropColumn('search_name');
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Support\Facades\DB;

/**
 * For the members list's other orders, next to the membership dates now on
 * the member's row:
 * - "last visit" (latest visit first, then by number): the members by
 *   their last visit, so that a page is read in the index's order instead
 *   of sorting the whole gym; the bin's column last, so that the page's
 *   count is read from the index too;
 * - "balance" sorts every listed member by what they owe, then by name and
 *   number: an index holding all the order reads of a member outside the
 *   bin, so that the sort reads the index alone rather than each row.
 */
return new class extends Migration
{
    public function up(): void
    {
        // Standard SQL (a descending key), which the schema builder cannot write.
        DB::statement('create index gym_members_last_visit_index on gym_members (gym_id, last_checkin_at desc, member_number, deleted_at)');
        DB::statement('create index gym_members_listed_name_index on gym_members (gym_id, deleted_at, search_name, member_number, id)');
    }

    public function down(): void
    {
        DB::statement('drop index gym_members_last_visit_index');
        DB::statement('drop index gym_members_listed_name_index');
    }
};

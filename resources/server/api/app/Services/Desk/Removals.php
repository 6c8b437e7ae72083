<?php

namespace App\Services\Desk;

use App\Models\Gym;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Rows deleted for good, remembered for the desks' deltas: a desk that asks
 * what changed since a time also learns which members and memberships are
 * gone (a member moved to the bin is still a row, with deleted_at set, and
 * needs no entry here). Every code path that deletes members or memberships
 * for good, or removes a member's face, records their ids here, in the same
 * transaction. Entries older than ChangeWindow::REMOVALS_KEPT_DAYS are
 * dropped: a desk whose `since` is older gets a full export.
 */
final class Removals
{
    public const MEMBERS = 'members';

    public const MEMBERSHIPS = 'memberships';

    /** Members' face templates removed (App\Services\Members\MemberFaces), by member id. */
    public const FACES = 'faces';

    private const TABLE = 'desk_removals';

    /** @param list<string> $ids */
    public function record(Gym $gym, string $table, array $ids): void
    {
        if ($ids === []) {
            return;
        }
        $now = Carbon::now('UTC');
        foreach (array_chunk(array_values(array_unique($ids)), 500) as $chunk) {
            DB::table(self::TABLE)->insert(array_map(static fn (string $id): array => [
                'gym_id' => $gym->id, 'table_name' => $table, 'row_id' => $id, 'removed_at' => $now,
            ], $chunk));
        }
        DB::table(self::TABLE)->where('gym_id', $gym->id)
            ->where('removed_at', '<', $now->copy()->subDays(ChangeWindow::REMOVALS_KEPT_DAYS))->delete();
    }

    /**
     * The members gone from the desks' lists at or after the stored time:
     * moved to the bin (their row's change time) or deleted for good.
     *
     * @return list<string>
     */
    public function members(Gym $gym, string $from): array
    {
        $binned = DB::table('gym_members')->where('gym_id', $gym->id)->whereNotNull('deleted_at')
            ->where('updated_at', '>=', $from)->pluck('id')->all();
        $ids = array_values(array_unique(array_merge($binned, $this->since($gym, self::MEMBERS, $from))));
        sort($ids);

        return $ids;
    }

    /**
     * The ids of the table's rows removed at or after the stored time.
     *
     * @return list<string>
     */
    public function since(Gym $gym, string $table, string $from): array
    {
        return DB::table(self::TABLE)->where('gym_id', $gym->id)->where('removed_at', '>=', $from)
            ->where('table_name', $table)->distinct()->orderBy('row_id')->pluck('row_id')->all();
    }
}

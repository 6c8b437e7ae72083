<?php

namespace App\Services\Members;

use App\Models\Membership;
use Illuminate\Support\Facades\DB;

/**
 * The dates of a member's memberships that the members list sorts and
 * filters on, kept on the member's row (gym_members) so that the list reads
 * them from an index instead of looking through each member's memberships:
 *
 * - latest_end_date, latest_start_date: the end and start of the member's
 *   latest membership (not canceled, ending last, the first created on a
 *   tie: created_at, then id), null without one;
 * - memberships_end_date: the last end date of all the member's
 *   memberships, canceled ones included, null when the member never had
 *   one. A member with a membership active today has one ending today or
 *   later, so below today nobody has a current membership.
 *
 * None of them depends on the day: what does (which membership is current)
 * is still worked out from the memberships at the time of the query.
 *
 * Every write of a membership goes through refresh(): the Membership
 * model calls it when it is saved or deleted with one of these facts
 * changed, and the bulk writes that bypass the model (a gym's import, the
 * seeders) call it or refreshGym() for what they wrote. The member's
 * updated_at is left alone: the columns are the list's, not a change of the
 * member that the desks' deltas should carry.
 */
final class MemberDates
{
    /** The membership columns the dates are worked out from. */
    public const SOURCES = ['gym_member_id', 'start_date', 'end_date', 'status', 'created_at'];

    private const COLUMNS = ['latest_end_date', 'latest_start_date', 'memberships_end_date'];

    /**
     * Works the dates of these members of the gym out again from their
     * memberships; gives how many member rows changed.
     *
     * @param  list<string>  $memberIds
     */
    public static function refresh(int $gymId, array $memberIds): int
    {
        $count = 0;
        foreach (array_chunk(array_values(array_unique($memberIds)), 500) as $chunk) {
            $members = DB::table('gym_members')->where('gym_id', $gymId)->whereIn('id', $chunk)
                ->get(array_merge(['id'], self::COLUMNS));
            $dates = self::of($gymId, $chunk);
            foreach ($members as $member) {
                $count += self::store($gymId, $member, $dates[$member->id] ?? self::none());
            }
        }

        return $count;
    }

    /** refresh() for every member of the gym (after an import); gives how many member rows changed. */
    public static function refreshGym(int $gymId): int
    {
        $count = 0;
        DB::table('gym_members')->where('gym_id', $gymId)->select(array_merge(['id'], self::COLUMNS))
            ->chunkById(500, static function ($members) use ($gymId, &$count): void {
                $dates = self::of($gymId, $members->pluck('id')->all());
                foreach ($members as $member) {
                    $count += self::store($gymId, $member, $dates[$member->id] ?? self::none());
                }
            });

        return $count;
    }

    /**
     * The dates of the members from their memberships, by member id (the
     * members without a membership left out).
     *
     * @param  list<string>  $memberIds
     * @return array<string, array{latest_end_date: ?string, latest_start_date: ?string, memberships_end_date: ?string}>
     */
    public static function of(int $gymId, array $memberIds): array
    {
        $latest = [];
        $last = [];
        $rows = DB::table('memberships')->where('gym_id', $gymId)->whereIn('gym_member_id', $memberIds)
            ->get(['id', 'gym_member_id', 'start_date', 'end_date', 'status', 'created_at']);
        foreach ($rows as $ms) {
            $member = $ms->gym_member_id;
            $end = self::date($ms->end_date);
            if (! isset($last[$member]) || $end > $last[$member]) {
                $last[$member] = $end;
            }
            if ($ms->status === Membership::CANCELED) {
                continue;
            }
            // Ending last, then created first, then by id, as MemberList's latest membership.
            $best = $latest[$member] ?? null;
            if ($best === null || (($end <=> self::date($best->end_date)) ?: ((string) $best->created_at <=> (string) $ms->created_at) ?: strcmp($best->id, $ms->id)) > 0) {
                $latest[$member] = $ms;
            }
        }

        $dates = [];
        foreach ($last as $member => $end) {
            $ms = $latest[$member] ?? null;
            $dates[$member] = [
                'latest_end_date' => $ms !== null ? self::date($ms->end_date) : null,
                'latest_start_date' => $ms !== null ? self::date($ms->start_date) : null,
                'memberships_end_date' => $end,
            ];
        }

        return $dates;
    }

    /** @return array{latest_end_date: null, latest_start_date: null, memberships_end_date: null} */
    private static function none(): array
    {
        return array_fill_keys(self::COLUMNS, null);
    }

    /** Writes the member's dates when they differ from the row's; 1 when written. */
    private static function store(int $gymId, object $member, array $dates): int
    {
        foreach (self::COLUMNS as $column) {
            if (self::date($member->{$column}) !== $dates[$column]) {
                DB::table('gym_members')->where('gym_id', $gymId)->where('id', $member->id)->update($dates);

                return 1;
            }
        }

        return 0;
    }

    private static function date(mixed $value): ?string
    {
        return $value === null || $value === '' ? null : substr((string) $value, 0, 10);
    }
}

<?php

namespace App\Services\Checkin;

use App\Models\Gym;
use App\Models\Membership;
use App\Services\Desk\DeskRows;
use Illuminate\Support\Facades\DB;

/**
 * The member records of the check-in list, which the door decisions
 * (CheckinDecider) read: the export of the list (App\Services\Desk\CheckinList)
 * and the server's own decisions (DoorCheckins) build them here, so that
 * the desk offline and the server decide on the same data.
 *
 * A record holds the member's door fields, the memberships that may still
 * let them in on `today` (active, ending today or later, sessions left;
 * upcoming ones too, so that "not started" can be told), earliest end
 * first, each with its rules as copied at the sale and its group's
 * classes, and the member's latest membership (not canceled, ending last,
 * the first created on a tie).
 */
final class MemberRecords
{
    /** The gym_members columns a record is made of. */
    public const MEMBER_COLUMNS = ['id', 'member_number', 'full_name', 'phone', 'photo', 'status', 'card_code', 'checkin_code',
        'device_pin', 'badge_number', 'pass_secret', 'medical_expires_on', 'license_expires_on', 'last_checkin_at'];

    /** The memberships columns the records read. */
    public const MEMBERSHIP_COLUMNS = ['id', 'gym_member_id', 'plan_id', 'group_id', 'start_date', 'end_date', 'status', 'sessions_total',
        'sessions_used', 'allowed_days', 'time_slots', 'weekly_limit', 'section_ids', 'created_at'];

    /** Above this many plans or groups named, the gym's whole catalog is read at once. */
    private const CATALOG_LOOKUP = 200;

    /** A member's record without memberships yet. */
    public static function member(object $m, DeskRows $rows): array
    {
        return [
            'id' => $m->id,
            'member_number' => (int) $m->member_number,
            'full_name' => $m->full_name,
            'phone' => $m->phone,
            'photo' => $rows->file($m->photo),
            'status' => $m->status,
            'card_code' => $m->card_code,
            'checkin_code' => $m->checkin_code,
            'device_pin' => $m->device_pin,
            'badge_number' => $m->badge_number,
            'pass_secret' => $m->pass_secret,
            'medical_expires_on' => DeskRows::date($m->medical_expires_on),
            'license_expires_on' => DeskRows::date($m->license_expires_on),
            'last_checkin_at' => DeskRows::instant($m->last_checkin_at),
            'memberships' => [],
            'latest_membership' => null,
        ];
    }

    /**
     * Puts on each member record the memberships that may let them in on
     * `today` and their latest membership.
     *
     * @param  array<string, array<string, mixed>>  $records  by member id
     * @param  iterable<object>  $memberships  the members' memberships that are not canceled
     * @param  callable(list<string>): array<string, int>  $weekVisits  visits counted this week, by membership id
     * @param  callable(list<string>): array<string, string>  $lastVisits  the last visit (ISO), by membership id
     * @param  ?array  $catalog  the names of the memberships' plans and groups when read already (catalog())
     */
    public static function addMemberships(Gym $gym, array &$records, iterable $memberships, string $today, callable $weekVisits, callable $lastVisits, ?array $catalog = null): void
    {
        self::addPrepared($records, self::prepare($gym, $records, $memberships, $catalog), $today, $weekVisits, $lastVisits);
    }

    /**
     * The members' memberships made ready for their records on any day
     * (addPrepared()): by member id, the latest membership and, earliest
     * end first, the memberships that may let them in (active, sessions
     * left) with the date each ends, all as the records show them but for
     * the day's visits. A session used changes them.
     *
     * @param  array<string, mixed>  $records  by member id: the members whose memberships are prepared
     * @param  iterable<object>  $memberships  the members' memberships that are not canceled
     * @param  ?array  $catalog  the names of the memberships' plans and groups when read already (catalog())
     * @return array<string, array{latest: array<string, mixed>, open: list<array{0: string, 1: array<string, mixed>}>}>
     */
    public static function prepare(Gym $gym, array $records, iterable $memberships, ?array $catalog = null): array
    {
        $latest = [];
        $open = [];
        foreach ($memberships as $ms) {
            if (! isset($records[$ms->gym_member_id])) {
                continue;
            }
            // Ending last, then created first, then by id.
            $best = $latest[$ms->gym_member_id] ?? null;
            if ($best === null || (($ms->end_date <=> $best->end_date) ?: ($best->created_at <=> $ms->created_at) ?: ($best->id <=> $ms->id)) > 0) {
                $latest[$ms->gym_member_id] = $ms;
            }
            $left = $ms->sessions_total === null || (int) $ms->sessions_used < (int) $ms->sessions_total;
            if ($ms->status === Membership::ACTIVE && $left) {
                $open[$ms->id] = $ms;
            }
        }

        [$plans, $groups] = $catalog ?? self::catalog($gym, array_merge(array_values($open), array_values($latest)));
        $names = static fn (object $ms): array => [
            'plan_name' => $ms->plan_id !== null ? ($plans[$ms->plan_id] ?? null) : null,
            'group_name' => $ms->group_id !== null ? ($groups[$ms->group_id]['name'] ?? null) : null,
        ];
        $remaining = static fn (object $ms): ?int => $ms->sessions_total === null ? null : max(0, (int) $ms->sessions_total - (int) $ms->sessions_used);

        $prepared = [];
        foreach ($latest as $memberId => $ms) {
            $remainingSessions = $remaining($ms);
            $prepared[$memberId] = ['latest' => ['id' => $ms->id] + $names($ms) + [
                'start_date' => DeskRows::date($ms->start_date),
                'end_date' => DeskRows::date($ms->end_date),
                'sessions_total' => DeskRows::int($ms->sessions_total),
                'sessions_remaining' => $remainingSessions,
                'sessions_exhausted' => $remainingSessions === 0,
            ], 'open' => []];
        }
        if (count($open) > 1) {
            uasort($open, static fn (object $a, object $b): int => [$a->end_date, $a->start_date, $a->created_at, $a->id] <=> [$b->end_date, $b->start_date, $b->created_at, $b->id]);
        }
        foreach ($open as $ms) {
            $days = array_map('intval', DeskRows::list($ms->allowed_days) ?? []);
            $slots = DeskRows::list($ms->time_slots) ?? [];
            $sections = DeskRows::list($ms->section_ids) ?? [];
            $prepared[$ms->gym_member_id]['open'][] = [DeskRows::date($ms->end_date), ['id' => $ms->id] + $names($ms) + [
                'start_date' => DeskRows::date($ms->start_date),
                'end_date' => DeskRows::date($ms->end_date),
                'sessions_total' => DeskRows::int($ms->sessions_total),
                'sessions_remaining' => $remaining($ms),
                'allowed_days' => $days === [] ? null : $days,
                'time_slots' => $slots === [] ? null : $slots,
                'weekly_limit' => DeskRows::int($ms->weekly_limit),
                // The day's: addPrepared() sets them.
                'visits_this_week' => 0,
                'group_schedule' => $ms->group_id !== null ? ($groups[$ms->group_id]['schedule'] ?? null) : null,
                'section_ids' => $sections === [] ? null : $sections,
                'last_visit_at' => null,
            ]];
        }

        return $prepared;
    }

    /**
     * Puts on each member record the prepared memberships that may let them
     * in on `today` (those ending today or later), with their visits this
     * week and their last visit, and the latest membership.
     *
     * @param  array<string, array<string, mixed>>  $records  by member id
     * @param  array<string, array{latest: array<string, mixed>, open: list<array{0: string, 1: array<string, mixed>}>}>  $prepared  prepare()'s
     * @param  callable(list<string>): array<string, int>  $weekVisits  visits counted this week, by membership id
     * @param  callable(list<string>): array<string, string>  $lastVisits  the last visit (ISO), by membership id
     */
    public static function addPrepared(array &$records, array $prepared, string $today, callable $weekVisits, callable $lastVisits): void
    {
        $open = [];
        foreach ($prepared as $memberId => $member) {
            foreach ($member['open'] as [$end, $entry]) {
                if ($end >= $today) {
                    $open[] = [$memberId, $entry];
                }
            }
        }
        $ids = array_map(static fn (array $found): string => $found[1]['id'], $open);
        $visits = $weekVisits($ids);
        $last = $lastVisits($ids);
        foreach ($open as [$memberId, $entry]) {
            $entry['visits_this_week'] = $visits[$entry['id']] ?? 0;
            $entry['last_visit_at'] = $last[$entry['id']] ?? null;
            $records[$memberId]['memberships'][] = $entry;
        }
        foreach ($prepared as $memberId => $member) {
            $records[$memberId]['latest_membership'] = $member['latest'];
        }
    }

    /**
     * The names of the memberships' plans and the names and classes of
     * their groups (deleted ones included: a membership keeps them).
     *
     * @param  list<object>  $memberships
     * @return array{0: array<string, string>, 1: array<string, array{name: string, schedule: list<mixed>}>}
     */
    public static function catalog(Gym $gym, array $memberships): array
    {
        $named = static function (string $column) use ($memberships): array {
            return array_values(array_unique(array_filter(array_map(static fn (object $ms) => $ms->{$column}, $memberships))));
        };
        $planIds = $named('plan_id');
        $groupIds = $named('group_id');

        $plans = DB::table('plans')->where('gym_id', $gym->id);
        if (count($planIds) <= self::CATALOG_LOOKUP) {
            $plans->whereIn('id', $planIds);
        }
        $groupRows = DB::table('groups')->where('gym_id', $gym->id);
        if (count($groupIds) <= self::CATALOG_LOOKUP) {
            $groupRows->whereIn('id', $groupIds);
        }
        $groups = [];
        foreach ($groupRows->get(['id', 'name', 'schedule']) as $group) {
            $groups[$group->id] = ['name' => $group->name, 'schedule' => DeskRows::list($group->schedule) ?? []];
        }

        return [$plans->pluck('name', 'id')->all(), $groups];
    }
}

<?php

namespace App\Services\Desk;

use App\Models\Gym;
use App\Models\Membership;
use App\Support\GymClock;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The check-in list (GET /gyms/{g}/attendance/offline-roster): what a desk
 * needs to decide at the door by itself, with the server's rules, while it
 * cannot reach the server.
 *
 * - `gym`: the door settings (which ways in are on, the member pass's time
 *   step and window, early entry), the time zone and the sections with
 *   whether each counts its visits at its own door.
 * - `week_start`: the Saturday that starts the gym's current week; each
 *   membership's `visits_this_week` counts its visits since then.
 * - `members`: every member outside the bin (blocked ones too: the desk
 *   refuses them with the reason), by member number, with the memberships
 *   that may still let them in (active, ending today or later, sessions
 *   left; upcoming ones too, so that the desk can say "not started"),
 *   earliest end first, and their latest membership (not canceled, ending
 *   last, the first created on a tie).
 * - `pass_secret` is null: members have no phone pass yet.
 * - `devices`: the gym's fingerprint terminals; none are configured on the
 *   server yet, so the list is empty.
 *
 * A delta (`since`, `partial` true) carries the members whose record may
 * have changed since: the member's row, one of their memberships, a visit
 * of theirs, or the plan or group of one of their memberships; `removed`
 * lists the members gone to the bin or deleted for good since. The gym and
 * `week_start` always come whole: a desk whose week differs asks again in
 * full. As for the desk copy, `generated_at` is taken before reading.
 */
final class CheckinList
{
    public function __construct(private Removals $removals)
    {
    }

    /** Writes the list's `data` object to the stream. */
    public function export(Gym $gym, ?Carbon $since, JsonStream $out): void
    {
        $now = ChangeWindow::now();
        $from = $since !== null && ChangeWindow::deltaPossible($since, $now) ? ChangeWindow::changedFrom($since) : null;
        $gym = $gym->fresh();
        $today = GymClock::today($gym, $now);
        $weekStart = CheckinWeek::start($gym, $now);

        $members = DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')
            ->orderBy('member_number')
            ->select(['id', 'member_number', 'full_name', 'phone', 'photo', 'status', 'card_code', 'checkin_code',
                'device_pin', 'badge_number', 'medical_expires_on', 'license_expires_on', 'last_checkin_at']);
        $memberships = DB::table('memberships')->where('gym_id', $gym->id)->where('status', '<>', Membership::CANCELED)
            ->select(['id', 'gym_member_id', 'plan_id', 'group_id', 'start_date', 'end_date', 'status', 'sessions_total',
                'sessions_used', 'allowed_days', 'time_slots', 'weekly_limit', 'section_ids', 'created_at']);
        if ($from !== null) {
            $changed = $this->changedMembers($gym, $from);
            $members->whereIn('id', $changed);
            $memberships->whereIn('gym_member_id', $changed);
        }

        // Read before the members, as for the desk copy (DeskCopy::export).
        $removed = $from === null ? [] : $this->removals->members($gym, $from);
        $rows = new DeskRows($gym);
        $records = [];
        foreach ($members->cursor() as $m) {
            $records[$m->id] = [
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
                'pass_secret' => null,
                'medical_expires_on' => DeskRows::date($m->medical_expires_on),
                'license_expires_on' => DeskRows::date($m->license_expires_on),
                'last_checkin_at' => DeskRows::instant($m->last_checkin_at),
                'memberships' => [],
                'latest_membership' => null,
            ];
        }
        $this->addMemberships($gym, $records, $memberships->cursor(), $today, $weekStart);

        $out->open()
            ->field('generated_at', ChangeWindow::iso($now))
            ->field('week_start', $weekStart)
            ->field('partial', $from !== null)
            ->field('gym', $this->gym($gym))
            ->field('devices', [])
            ->list('members', $records, static fn (array $record): array => $record)
            ->field('removed', $removed)
            ->close();
    }

    /**
     * The gym's members whose record may have changed at or after the
     * stored time, as a subquery of ids.
     */
    private function changedMembers(Gym $gym, string $from): \Illuminate\Database\Query\Builder
    {
        $ids = static fn (string $table, string $column = 'gym_member_id') => DB::table($table)
            ->where('gym_id', $gym->id)->where('updated_at', '>=', $from)->select($column);
        $catalog = static fn (string $table, string $column) => DB::table('memberships')->where('gym_id', $gym->id)
            ->whereIn($column, DB::table($table)->where('gym_id', $gym->id)->where('updated_at', '>=', $from)->select('id'))
            ->select('gym_member_id');

        return $ids('gym_members', 'id')
            ->union($ids('memberships'))
            ->union($ids('checkins'))
            ->union($catalog('plans', 'plan_id'))
            ->union($catalog('groups', 'group_id'));
    }

    /**
     * Puts on each member record the memberships that may let them in and
     * their latest membership.
     *
     * @param  array<string, array<string, mixed>>  $records
     * @param  iterable<object>  $memberships  the members' memberships that are not canceled
     */
    private function addMemberships(Gym $gym, array &$records, iterable $memberships, string $today, string $weekStart): void
    {
        $plans = DB::table('plans')->where('gym_id', $gym->id)->pluck('name', 'id')->all();
        $groups = [];
        foreach (DB::table('groups')->where('gym_id', $gym->id)->get(['id', 'name', 'schedule']) as $group) {
            $groups[$group->id] = ['name' => $group->name, 'schedule' => DeskRows::list($group->schedule) ?? []];
        }

        $latest = [];
        $open = [];
        foreach ($memberships as $ms) {
            if (! isset($records[$ms->gym_member_id])) {
                continue;
            }
            $best = $latest[$ms->gym_member_id] ?? null;
            if ($best === null || [$ms->end_date, $best->created_at, $best->id] > [$best->end_date, $ms->created_at, $ms->id]) {
                $latest[$ms->gym_member_id] = $ms;
            }
            $left = $ms->sessions_total === null || (int) $ms->sessions_used < (int) $ms->sessions_total;
            if ($ms->status === Membership::ACTIVE && DeskRows::date($ms->end_date) >= $today && $left) {
                $open[$ms->id] = $ms;
            }
        }

        $visits = CheckinWeek::visits($gym, $weekStart);
        $lastVisits = $this->lastVisits($gym, array_keys($open));
        $names = static fn (object $ms): array => [
            'plan_name' => $ms->plan_id !== null ? ($plans[$ms->plan_id] ?? null) : null,
            'group_name' => $ms->group_id !== null ? ($groups[$ms->group_id]['name'] ?? null) : null,
        ];
        $remaining = static fn (object $ms): ?int => $ms->sessions_total === null ? null : max(0, (int) $ms->sessions_total - (int) $ms->sessions_used);

        uasort($open, static fn (object $a, object $b): int => [$a->end_date, $a->start_date, $a->created_at, $a->id] <=> [$b->end_date, $b->start_date, $b->created_at, $b->id]);
        foreach ($open as $ms) {
            $days = array_map('intval', DeskRows::list($ms->allowed_days) ?? []);
            $slots = DeskRows::list($ms->time_slots) ?? [];
            $sections = DeskRows::list($ms->section_ids) ?? [];
            $records[$ms->gym_member_id]['memberships'][] = ['id' => $ms->id] + $names($ms) + [
                'start_date' => DeskRows::date($ms->start_date),
                'end_date' => DeskRows::date($ms->end_date),
                'sessions_total' => DeskRows::int($ms->sessions_total),
                'sessions_remaining' => $remaining($ms),
                'allowed_days' => $days === [] ? null : $days,
                'time_slots' => $slots === [] ? null : $slots,
                'weekly_limit' => DeskRows::int($ms->weekly_limit),
                'visits_this_week' => $visits[$ms->id] ?? 0,
                'group_schedule' => $ms->group_id !== null ? ($groups[$ms->group_id]['schedule'] ?? null) : null,
                'section_ids' => $sections === [] ? null : $sections,
                'last_visit_at' => $lastVisits[$ms->id] ?? null,
            ];
        }
        foreach ($latest as $memberId => $ms) {
            $remainingSessions = $remaining($ms);
            $records[$memberId]['latest_membership'] = ['id' => $ms->id] + $names($ms) + [
                'start_date' => DeskRows::date($ms->start_date),
                'end_date' => DeskRows::date($ms->end_date),
                'sessions_total' => DeskRows::int($ms->sessions_total),
                'sessions_remaining' => $remainingSessions,
                'sessions_exhausted' => $remainingSessions === 0,
            ];
        }
    }

    /**
     * The last visit (not voided) on each of the memberships, as ISO 8601 UTC.
     *
     * @param  list<string>  $ids
     * @return array<string, string>
     */
    private function lastVisits(Gym $gym, array $ids): array
    {
        $last = [];
        foreach (array_chunk($ids, 500) as $chunk) {
            $found = DB::table('checkins')->where('gym_id', $gym->id)->whereIn('membership_id', $chunk)->whereNull('voided_at')
                ->groupBy('membership_id')->selectRaw('membership_id, max(occurred_at) as last_at')->pluck('last_at', 'membership_id');
            foreach ($found as $id => $at) {
                $last[$id] = DeskRows::instant($at);
            }
        }

        return $last;
    }

    /** @return array<string, mixed> */
    private function gym(Gym $gym): array
    {
        return [
            'id' => $gym->id,
            'name' => $gym->name,
            'timezone' => GymClock::zone($gym)->getName(),
            'allow_member_qr' => (bool) $gym->allow_member_qr,
            'allow_card' => (bool) $gym->allow_card,
            'allow_checkin_code' => (bool) $gym->allow_checkin_code,
            'qr_period' => (int) $gym->qr_period,
            'qr_window' => (int) $gym->qr_window,
            'early_entry_minutes' => (int) $gym->early_entry_minutes,
            'sections' => DB::table('sections')->where('gym_id', $gym->id)->orderBy('name')->orderBy('id')->get(['id', 'counts_at_door'])
                ->map(static fn (object $s): array => ['id' => $s->id, 'counts_at_door' => (bool) $s->counts_at_door])->all(),
        ];
    }
}

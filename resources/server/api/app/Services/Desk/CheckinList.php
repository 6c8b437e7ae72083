<?php

namespace App\Services\Desk;

use App\Models\Gym;
use App\Models\Membership;
use App\Services\Checkin\MemberRecords;
use App\Services\Devices\Devices;
use App\Support\GymClock;
use Illuminate\Database\Query\Builder;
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
 *   refuses them with the reason), by member number, as the records the
 *   server's own door decisions read (App\Services\Checkin\MemberRecords).
 * - `pass_secret`: the key of the member's phone pass, so that the desk
 *   checks passes as the server does (App\Services\Checkin\MemberPass).
 * - `devices`: the gym's fingerprint terminals {serial_number, direction,
 *   section_id}, so that a desk handles their scans as the server does.
 *
 * A delta (`since`, `partial` true) carries the members whose record may
 * have changed since: the member's row, one of their memberships, a visit
 * of theirs, or the plan or group of one of their memberships; `removed`
 * lists the members gone to the bin or deleted for good since. The gym and
 * `week_start` always come whole: a desk whose week differs asks again in
 * full. As for the desk copy, `generated_at` is taken before reading. A
 * delta reads only the changed rows, through the change-time indexes, and
 * the week's visits of its own memberships, so it costs what changed.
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
            ->orderBy('member_number')->select(MemberRecords::MEMBER_COLUMNS);
        $memberships = DB::table('memberships')->where('gym_id', $gym->id)->where('status', '<>', Membership::CANCELED)
            ->select(MemberRecords::MEMBERSHIP_COLUMNS);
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
            $records[$m->id] = MemberRecords::member($m, $rows);
        }
        // A delta counts the week's visits of its own memberships only.
        MemberRecords::addMemberships(
            $gym,
            $records,
            $memberships->cursor(),
            $today,
            static fn (array $ids): array => $from === null ? CheckinWeek::visits($gym, $weekStart) : CheckinWeek::visitsOf($gym, $weekStart, $ids),
            fn (array $ids): array => $this->lastVisits($gym, $ids)
        );

        $out->open()
            ->field('generated_at', ChangeWindow::iso($now))
            ->field('week_start', $weekStart)
            ->field('partial', $from !== null)
            ->field('gym', self::gymSettings($gym))
            ->field('devices', Devices::forCheckinList($gym))
            ->list('members', $records, static fn (array $record): array => $record)
            ->field('removed', $removed)
            ->close();
    }

    /**
     * The gym's members whose record may have changed at or after the
     * stored time, as a subquery of ids. Each part is read through its
     * table's change-time index; the members of the plans and groups
     * changed since (seldom any) through the memberships' plan and group
     * indexes.
     */
    private function changedMembers(Gym $gym, string $from): Builder
    {
        $ids = static fn (string $table, string $column = 'gym_member_id'): Builder => DB::table($table)
            ->where('gym_id', $gym->id)->where('updated_at', '>=', $from)->select($column);
        $changed = $ids('gym_members', 'id')->union($ids('memberships'))->union($ids('checkins'));
        foreach (['plans' => 'plan_id', 'groups' => 'group_id'] as $table => $column) {
            $catalog = $ids($table, 'id')->pluck('id')->all();
            if ($catalog !== []) {
                $changed->union(DB::table('memberships')->where('gym_id', $gym->id)->whereIn($column, $catalog)->select('gym_member_id'));
            }
        }

        return $changed;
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

    /**
     * The list's `gym`: the door settings, the time zone and the sections,
     * as the door decisions read them (App\Services\Checkin\CheckinDecider).
     *
     * @return array<string, mixed>
     */
    public static function gymSettings(Gym $gym): array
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

<?php

namespace App\Services\Checkin;

use App\Models\Gym;
use App\Models\Membership;
use App\Services\Desk\CheckinList;
use App\Services\Desk\CheckinWeek;
use App\Services\Desk\DeskRows;
use App\Support\GymClock;
use App\Support\ManyRows;
use App\Support\OrderedUuid;
use DateTimeInterface;
use DateTimeZone;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * What the door decisions read of some members over a window of time, read
 * at once: their memberships that are not canceled and their visits (not
 * voided) in the window. The window covers the weeks of the instants it was
 * read for (a weekly limit counts the week's other days, later ones too) and
 * the double-read time on either side, so every decision at one of those
 * instants finds in it what it would read from the tables. A visit before
 * the window is on an earlier day than any of those instants: the records'
 * last visits (the member's, each membership's) are only compared with the
 * decision's day, so they are read from the window alone.
 *
 * For a member and an instant it gives the check-in list's shape with the
 * member's record alone (MemberRecords), read for the gym's day of the
 * instant, and all of the day's visits as the decision's visits; see
 * DoorCheckins for what they hold. A visit recorded through it is kept
 * here at once, so the next decision sees it (a re-entry, a session used,
 * a week's visit), and written with the others by write(): a single
 * check-in and a terminal's whole upload are decided alike.
 */
final class DoorWindow
{
    /** Members and memberships are read in groups of this many. */
    private const CHUNK = 400;

    private DateTimeZone $zone;

    private ?DeskRows $rows = null;

    /** @var array<string, mixed> the list's `gym` */
    private array $settings;

    /** @var array{0: array<string, string>, 1: array<string, array{name: string, schedule: list<mixed>}>} plans' and groups' names */
    private array $catalog;

    /** @var array<string, object> member id to its row (MemberRecords::MEMBER_COLUMNS) */
    private array $members = [];

    /** @var array<string, array<string, mixed>> member id to its record without memberships */
    private array $records = [];

    /** @var array<string, list<object>> member id to its memberships that are not canceled */
    private array $memberships = [];

    /** @var array<string, array> member id to its memberships prepared for the records (MemberRecords::prepare), until a session is used */
    private array $prepared = [];

    /** @var array<string, list<array<string, ?string>>> member id to its visits in the window {at (as stored), id, membership_id, method, section_id}, oldest first */
    private array $visits = [];

    /** @var array<string, array{week: string, day: array{0: string, 1: string}, weekSpan: array{0: string, 1: string}}> the bounds of a gym day */
    private array $days = [];

    /** The member whose lists and day's visits are kept in $given (one member at a time). */
    private ?string $givenFor = null;

    /** @var array<string, array{list?: array, visits?: list<array>}> by day, what was given for that member since their last visit */
    private array $given = [];

    private ?int $lastTime = null;

    private string $lastDate = '';

    /** @var list<array<string, mixed>> visits recorded and not written yet */
    private array $pending = [];

    private function __construct(private Gym $gym, private int $gymId, private string $from, private string $to)
    {
    }

    /**
     * Reads the members' data for decisions at the instants.
     *
     * @param  list<object>  $members  rows of MemberRecords::MEMBER_COLUMNS, of the gym
     * @param  list<DateTimeInterface>  $instants
     */
    public static function read(Gym $gym, array $members, array $instants): self
    {
        $gymId = (int) $gym->id;
        $zone = GymClock::zone($gym);
        $days = [];
        foreach ($instants as $at) {
            $days[GymClock::dateIn($zone, $at)] = true;
        }
        ksort($days);
        $first = CheckinWeek::startOf(array_key_first($days) ?? GymClock::today($gym));
        $last = CheckinWeek::startOf(array_key_last($days) ?? $first);
        $shift = static fn (string $stored, int $seconds): string => Carbon::createFromFormat('Y-m-d H:i:s', $stored, 'UTC')->addSeconds($seconds)->format('Y-m-d H:i:s');
        $window = new self(
            $gym,
            $gymId,
            $shift(CheckinWeek::midnight($gym, $first), -DoorCheckins::DOUBLE_READ_SECONDS),
            $shift(CheckinWeek::midnight($gym, GymClock::addDays($last, 7)), DoorCheckins::DOUBLE_READ_SECONDS)
        );
        $window->zone = $zone;
        $window->settings = CheckinList::gymSettings($gym);
        foreach ($members as $member) {
            $window->members[$member->id] = $member;
        }
        $window->load();

        return $window;
    }

    private function load(): void
    {
        if ($this->members === []) {
            $this->catalog = [[], []];

            return;
        }
        // The members' memberships in groups, or when they are half the gym's
        // members or more, the gym's all at once (one pass over the table
        // instead of a lookup a member).
        $ids = array_keys($this->members);
        $many = count($ids) > self::CHUNK && 2 * count($ids) >= DB::table('gym_members')->where('gym_id', $this->gymId)->count();
        $memberships = [];
        foreach ($many ? [null] : array_chunk($ids, self::CHUNK) as $group) {
            $rows = DB::table('memberships')->where('gym_id', $this->gymId)->where('status', '<>', Membership::CANCELED);
            if ($group !== null) {
                $rows->whereIn('gym_member_id', $group);
            }
            foreach ($rows->get(MemberRecords::MEMBERSHIP_COLUMNS) as $row) {
                if (isset($this->members[$row->gym_member_id])) {
                    $this->memberships[$row->gym_member_id][] = $row;
                    $memberships[] = $row;
                }
            }
        }
        // The window's visits: the few members' own, or for many the gym's
        // all at once (one pass over the window instead of one a group).
        $visits = DB::table('checkins')->where('gym_id', $this->gymId);
        if (count($this->members) <= self::CHUNK) {
            $visits->whereIn('gym_member_id', array_keys($this->members));
        }
        $rows = $visits->whereNull('voided_at')->where('occurred_at', '>=', $this->from)->where('occurred_at', '<', $this->to)
            ->orderBy('occurred_at')->select(['id', 'gym_member_id', 'membership_id', 'method', 'section_id', 'occurred_at'])->cursor();
        foreach ($rows as $row) {
            if (isset($this->members[$row->gym_member_id])) {
                $this->visits[$row->gym_member_id][] = ['at' => (string) $row->occurred_at, 'id' => $row->id,
                    'membership_id' => $row->membership_id, 'method' => (string) $row->method, 'section_id' => $row->section_id];
            }
        }
        $this->catalog = MemberRecords::catalog($this->gym, $memberships);
    }

    /**
     * The check-in list's shape with the member's record alone (none without
     * a member), read for the gym's day of the instant with every visit
     * recorded so far, whichever of them reached the server first.
     */
    public function list(?object $member, DateTimeInterface $at): array
    {
        $today = $this->today($at);
        $day = $this->day($today);
        if ($member === null) {
            return ['gym' => $this->settings, 'week_start' => $day['week'], 'members' => []];
        }
        $id = $member->id;
        $this->keepFor($id);
        if (isset($this->given[$today]['list'])) {
            return $this->given[$today]['list'];
        }
        $records = [$id => $this->records[$id] ??= MemberRecords::member($member, $this->rows ??= new DeskRows($this->gym))];
        $visits = $this->visits[$id] ?? [];
        [$dayStart, $dayEnd] = $day['day'];
        [$weekStart, $weekEnd] = $day['weekSpan'];
        $prepared = $this->prepared[$id] ??= MemberRecords::prepare($this->gym, $records, $this->memberships[$id] ?? [], $this->catalog);
        MemberRecords::addPrepared(
            $records,
            $prepared,
            $today,
            // The week's visits on its other days, later ones too (a visit replayed
            // days after it was made): the day's own come as the decision's visits.
            static function (array $ids) use ($visits, $dayStart, $dayEnd, $weekStart, $weekEnd): array {
                if ($ids === [] || $visits === []) {
                    return [];
                }
                $open = array_flip($ids);
                $counts = [];
                foreach ($visits as $v) {
                    $ms = $v['membership_id'];
                    if ($ms !== null && isset($open[$ms]) && $v['at'] >= $weekStart && $v['at'] < $weekEnd && ($v['at'] < $dayStart || $v['at'] >= $dayEnd)) {
                        $counts[$ms] = ($counts[$ms] ?? 0) + 1;
                    }
                }

                return $counts;
            },
            function (array $ids) use ($visits, $dayEnd): array {
                if ($ids === []) {
                    return [];
                }
                $last = [];
                $open = array_flip($ids);
                foreach ($visits as $v) {
                    $ms = $v['membership_id'];
                    if ($ms !== null && isset($open[$ms]) && $v['at'] < $dayEnd && (! isset($last[$ms]) || $v['at'] > $last[$ms])) {
                        $last[$ms] = $v['at'];
                    }
                }

                return array_map(static fn (string $at): ?string => DeskRows::instant($at), $last);
            }
        );
        $last = null;
        foreach ($visits as $v) {
            if ($v['at'] < $dayEnd && ($last === null || $v['at'] > $last)) {
                $last = $v['at'];
            }
        }
        $records[$id]['last_checkin_at'] = DeskRows::instant($last);

        return $this->given[$today]['list'] = ['gym' => $this->settings, 'week_start' => $day['week'], 'members' => array_values($records)];
    }

    /**
     * All the member's visits of the gym's day of the instant, as the
     * decision's visits: a replayed visit made before one already recorded
     * that day is a re-entry too. Their sessions are already in the
     * sessions used.
     *
     * @return list<array<string, mixed>>
     */
    public function visits(?object $member, DateTimeInterface $at): array
    {
        if ($member === null) {
            return [];
        }
        $today = $this->today($at);
        $this->keepFor($member->id);
        if (isset($this->given[$today]['visits'])) {
            return $this->given[$today]['visits'];
        }
        [$dayStart, $dayEnd] = $this->day($today)['day'];
        $day = [];
        foreach ($this->visits[$member->id] ?? [] as $v) {
            if ($v['at'] >= $dayStart && $v['at'] < $dayEnd) {
                $day[] = ['id' => $v['id'], 'member_id' => $member->id, 'membership_id' => $v['membership_id'],
                    'at' => DeskRows::instant($v['at']), 'consumes_session' => false];
            }
        }

        return $this->given[$today]['visits'] = $day;
    }

    /** The member's visit recorded within the double-read time of the instant (the latest), if any. */
    public function recentVisit(string $memberId, DateTimeInterface $at): ?object
    {
        $after = gmdate('Y-m-d H:i:s', $at->getTimestamp() - DoorCheckins::DOUBLE_READ_SECONDS);
        $before = gmdate('Y-m-d H:i:s', $at->getTimestamp() + DoorCheckins::DOUBLE_READ_SECONDS);
        $found = null;
        foreach ($this->visits[$memberId] ?? [] as $v) {
            if ($v['at'] > $after && $v['at'] < $before) {
                $found = $v;
            }
        }

        return $found === null ? null : (object) ['id' => $found['id'], 'method' => $found['method'], 'occurred_at' => $found['at'], 'section_id' => $found['section_id']];
    }

    /**
     * Records a counted visit of the member, written by write(); answers its id.
     *
     * @param  ?array<string, mixed>  $membership  the membership that carried it (CheckinDecider's)
     * @param  array{at: DateTimeInterface, by?: ?int, device?: ?string, section_id?: ?string, door?: ?string}  $context
     */
    public function record(object $member, ?array $membership, string $method, array $context): string
    {
        $id = OrderedUuid::next();
        $at = self::stored($context['at']);
        $msId = $membership['id'] ?? null;
        $this->pending[] = [
            'id' => $id,
            'gym_id' => $this->gymId,
            'gym_member_id' => $member->id,
            'membership_id' => $msId,
            'method' => $method,
            'section_id' => $context['section_id'] ?? null,
            'door' => $context['door'] ?? null,
            'device' => $context['device'] ?? null,
            'occurred_at' => $at,
            'recorded_by' => $context['by'] ?? null,
            // One session of a pack, while it has some left.
            'uses_session' => $msId !== null && ($membership['sessions_total'] ?? null) !== null && $this->useSession($member->id, $msId),
        ];
        // Kept in order of the instant, after the visits of the same second.
        $visits = $this->visits[$member->id] ?? [];
        $i = count($visits);
        while ($i > 0 && $visits[$i - 1]['at'] > $at) {
            $i--;
        }
        array_splice($visits, $i, 0, [['at' => $at, 'id' => $id, 'membership_id' => $msId, 'method' => $method, 'section_id' => $context['section_id'] ?? null]]);
        $this->visits[$member->id] = $visits;
        if ($this->givenFor === $member->id) {
            // Their lists and days change with the visit.
            $this->given = [];
        }

        return $id;
    }

    private function useSession(string $memberId, string $membershipId): bool
    {
        foreach ($this->memberships[$memberId] ?? [] as $ms) {
            if ($ms->id === $membershipId) {
                if ($ms->sessions_total === null || (int) $ms->sessions_used >= (int) $ms->sessions_total) {
                    return false;
                }
                $ms->sessions_used = (int) $ms->sessions_used + 1;
                unset($this->prepared[$memberId]);

                return true;
            }
        }

        return false;
    }

    /**
     * Writes the visits recorded since the last write: the visits in groups,
     * the sessions they used, and on each member the visit count and the
     * last visit (only if later).
     */
    public function write(): void
    {
        if ($this->pending === []) {
            return;
        }
        $now = Carbon::now()->format('Y-m-d H:i:s');
        $sessions = [];
        $members = [];
        $rows = [];
        foreach ($this->pending as $visit) {
            if ($visit['uses_session']) {
                $sessions[$visit['membership_id']] = ($sessions[$visit['membership_id']] ?? 0) + 1;
            }
            $member = &$members[$visit['gym_member_id']];
            $member = [($member[0] ?? 0) + 1, max($member[1] ?? '', $visit['occurred_at'])];
            unset($member, $visit['uses_session']);
            $rows[] = $visit + ['created_at' => $now, 'updated_at' => $now];
        }
        $this->pending = [];
        ManyRows::insert('checkins', $rows);
        foreach ($sessions as $msId => $used) {
            DB::table('memberships')->where('gym_id', $this->gymId)->where('id', $msId)
                ->whereColumn('sessions_used', '<', 'sessions_total')
                ->update(['sessions_used' => DB::raw('sessions_used + ' . (int) $used), 'updated_at' => $now]);
        }
        // Two statements, each prepared once and run for each of its members:
        // the count and the last visit where the upload's is later, the count
        // alone for the others.
        $later = [];
        $counted = [];
        foreach ($members as $memberId => [$count, $latest]) {
            $last = $this->members[$memberId]->last_checkin_at;
            if ($last === null || (string) $last < $latest) {
                $later[] = [$count, $latest, $now, $this->gymId, $memberId];
                $this->members[$memberId]->last_checkin_at = $latest;
            } else {
                $counted[] = [$count, $now, $this->gymId, $memberId];
            }
        }
        $count = DB::raw(DB::getQueryGrammar()->wrap('checkins_count') . ' + ?');
        ManyRows::update('gym_members', ['checkins_count' => $count, 'last_checkin_at' => null, 'updated_at' => null], ['gym_id', 'id'], $later);
        ManyRows::update('gym_members', ['checkins_count' => $count, 'updated_at' => null], ['gym_id', 'id'], $counted);
    }

    /** Keeps what is given for this member only, from now on. */
    private function keepFor(string $memberId): void
    {
        if ($this->givenFor !== $memberId) {
            $this->givenFor = $memberId;
            $this->given = [];
        }
    }

    /** The gym's date at the instant (the last one asked for is kept: a decision asks twice). */
    private function today(DateTimeInterface $at): string
    {
        $time = $at->getTimestamp();
        if ($this->lastTime !== $time) {
            $this->lastTime = $time;
            $this->lastDate = GymClock::dateIn($this->zone, $at);
        }

        return $this->lastDate;
    }

    /**
     * A gym day's week (its Saturday), its own bounds and its week's, as stored.
     *
     * @return array{week: string, day: array{0: string, 1: string}, weekSpan: array{0: string, 1: string}}
     */
    private function day(string $today): array
    {
        if (! isset($this->days[$today])) {
            $week = CheckinWeek::startOf($today);
            $this->days[$today] = [
                'week' => $week,
                'day' => [CheckinWeek::midnight($this->gym, $today), CheckinWeek::midnight($this->gym, GymClock::addDays($today, 1))],
                'weekSpan' => [CheckinWeek::midnight($this->gym, $week), CheckinWeek::midnight($this->gym, GymClock::addDays($week, 7))],
            ];
        }

        return $this->days[$today];
    }

    /** An instant as the database keeps it (UTC, to the second). */
    private static function stored(DateTimeInterface $at): string
    {
        return gmdate('Y-m-d H:i:s', $at->getTimestamp());
    }
}

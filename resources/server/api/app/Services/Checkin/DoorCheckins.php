<?php

namespace App\Services\Checkin;

use App\Models\Gym;
use App\Models\Membership;
use App\Services\Desk\CheckinList;
use App\Services\Desk\CheckinWeek;
use App\Services\Desk\DeskRows;
use App\Services\Members\MemberFaces;
use App\Support\GymClock;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * Check-ins at the door, for every way in (a scanned pass or card code, a
 * check-in code, a member picked by hand, a recognised face, a swiped
 * card, a fingerprint on a terminal): finds the member the request names, reads their record as the
 * check-in list would show it at the instant, lets CheckinDecider decide,
 * and records a counted visit. The answer is the door's result:
 * {status, reason, message, warnings, offline, checkin, reentry, passage,
 * member, membership}.
 *
 * - The instant is now, or a replayed check-in's bounded `at`
 *   (DeskReplay::checkinInstant). The member's record is read for the
 *   gym's day of that instant with every visit recorded so far, whatever
 *   order they reached the server in: memberships that may let them in on
 *   that day, sessions left from the sessions used, the week's visits on
 *   its other days, and all of the day's visits, which the decision sees
 *   as the day's entries (a second entry the same day, even one made
 *   before the visit already recorded, is a re-entry, not counted again).
 * - A grant within DOUBLE_READ_SECONDS of a visit already recorded for
 *   the member (the same card read twice, a live check-in and its replay
 *   without the same key) is answered "already_checked_in" and records
 *   nothing.
 * - A counted grant records the visit (method, membership, section, door,
 *   desk, instant, who recorded it), uses a session of a pack, and keeps
 *   the member's last visit (only if later) and visit count, in one
 *   transaction with the decision, the member's row locked.
 * - Members in the bin, and other gyms' members, are nobody's: "member_not_found".
 */
final class DoorCheckins
{
    public const DOUBLE_READ_SECONDS = 30;

    public function __construct(private CodeAttempts $attempts, private MemberFaces $faces)
    {
    }

    /**
     * Each way in takes the request's context: the instant, who records
     * it, the desk, whether it is a replay, whom code attempts are counted
     * for, and for a card the section and door.
     *
     * @param  array{at: Carbon, by: ?int, device: ?string, replay: bool, who: string, section_id?: ?string, door?: ?string}  $context
     */
    public function scan(Gym $gym, string $payload, array $context): array
    {
        return $this->run($gym, $context, function (array $context) use ($gym, $payload): array {
            $decoded = CheckinDecider::decode($payload);
            $member = match (true) {
                isset($decoded['member_id']) => $this->memberRow($gym, 'id', $decoded['member_id']),
                isset($decoded['card_code']) => $this->memberRow($gym, 'card_code', $decoded['card_code']),
                default => null,
            };
            $list = $this->list($gym, $member, $context['at']);

            return [CheckinDecider::decideScan($list, $this->visits($gym, $member, $context['at']), $payload, $context['at'], null), $member];
        });
    }

    /** A check-in code; live codes that name nobody count towards the desk's limit (CodeAttempts). */
    public function code(Gym $gym, string $code, array $context): array
    {
        $live = ! ($context['replay'] ?? false);
        if ($live) {
            $this->attempts->guard($gym->id, $context['who']);
        }
        $result = $this->run($gym, $context, function (array $context) use ($gym, $code): array {
            $member = $this->memberRow($gym, 'checkin_code', $code);
            $list = $this->list($gym, $member, $context['at']);

            return [CheckinDecider::decideCode($list, $this->visits($gym, $member, $context['at']), $code, $context['at']), $member];
        });
        if ($live && $result['reason'] === 'member_not_found') {
            $this->attempts->failed($gym->id, $context['who']);
        }

        return $result;
    }

    public function badge(Gym $gym, string $badge, array $context): array
    {
        return $this->run($gym, $context, function (array $context) use ($gym, $badge): array {
            $member = $this->memberByBadge($gym, $badge);
            $list = $this->list($gym, $member, $context['at']);

            return [CheckinDecider::decideBadge($list, $this->visits($gym, $member, $context['at']), $badge, $context['at'], $context['section_id'] ?? null), $member];
        });
    }

    /**
     * A member recognised by face, while the gym has face check-in on and
     * the member has a saved face (CheckinDecider::decideFace).
     */
    public function face(Gym $gym, string $memberId, array $context): array
    {
        return $this->run($gym, $context, function (array $context) use ($gym, $memberId): array {
            $member = $this->memberRow($gym, 'id', strtolower($memberId));
            $list = $this->list($gym, $member, $context['at']);
            $enrolled = $member !== null && $this->faces->enrolled($gym, $member->id);

            return [CheckinDecider::decideFace($list, $this->visits($gym, $member, $context['at']), $list['members'][0] ?? null,
                (bool) $gym->fresh()->allow_face_checkin, $enrolled, $context['at']), $member];
        });
    }

    /** A member picked by hand ("manual"). */
    public function member(Gym $gym, string $memberId, string $method, array $context): array
    {
        return $this->run($gym, $context, function (array $context) use ($gym, $memberId, $method): array {
            $member = $this->memberRow($gym, 'id', strtolower($memberId));
            if ($member === null) {
                return [CheckinDecider::notFound(), null];
            }
            $list = $this->list($gym, $member, $context['at']);

            return [CheckinDecider::decideForMember($list, $this->visits($gym, $member, $context['at']), $list['members'][0], $context['at'], $method, null), $member];
        });
    }

    /**
     * A scan on a fingerprint terminal: the member whose device_pin is the
     * id the terminal reported, method "biometric", at the terminal's
     * section (the context's section_id).
     */
    public function fingerprint(Gym $gym, string $pin, array $context): array
    {
        return $this->run($gym, $context, function (array $context) use ($gym, $pin): array {
            $member = $this->memberRow($gym, 'device_pin', $pin);
            if ($member === null) {
                return [CheckinDecider::notFound(), null];
            }
            $list = $this->list($gym, $member, $context['at']);

            return [CheckinDecider::decideForMember($list, $this->visits($gym, $member, $context['at']), $list['members'][0], $context['at'], 'biometric', $context['section_id'] ?? null), $member];
        });
    }

    /**
     * Decides in one transaction and records a counted grant.
     *
     * @param  callable(array): array{0: array, 1: ?object}  $decide
     */
    private function run(Gym $gym, array $context, callable $decide): array
    {
        return DB::transaction(function () use ($gym, $context, $decide): array {
            [$decision, $member] = $decide($context);
            $result = $decision['result'];
            if ($member !== null && $result['status'] === 'granted') {
                $twin = $this->recentVisit($gym, $member->id, $context['at']);
                if ($twin !== null) {
                    return self::answer(self::alreadyCheckedIn($decision, $twin));
                }
            }
            if ($decision['counted']) {
                $result['checkin']['id'] = $this->record($gym, $member, $decision['membership'], $result['checkin']['method'], $context);
            }

            return self::answer($result);
        });
    }

    /** The result with its message, as the API answers it. */
    private static function answer(array $result): array
    {
        $key = $result['reason'] ?? ($result['grant'] ?? 'granted');
        unset($result['grant']);

        return [
            'status' => $result['status'],
            'reason' => $result['reason'],
            'message' => __('checkin.reasons.'.$key),
            'warnings' => $result['warnings'],
            'offline' => false,
        ] + $result;
    }

    /** A grant turned into "already checked in", showing the visit already recorded. */
    private static function alreadyCheckedIn(array $decision, object $visit): array
    {
        $result = $decision['result'];
        if ($decision['counted'] && ($result['membership']['sessions_remaining'] ?? null) !== null) {
            // The visit is not counted again: its session is not used either.
            $result['membership']['sessions_remaining']++;
            if ($result['membership']['sessions_remaining'] > 2) {
                $result['warnings'] = array_values(array_diff($result['warnings'], ['few_sessions_left']));
            }
        }

        return array_merge($result, [
            'status' => 'already_checked_in',
            'reason' => 'already_checked_in',
            'checkin' => ['id' => $visit->id, 'method' => $visit->method, 'checked_in_at' => DeskRows::instant($visit->occurred_at), 'section_id' => $visit->section_id],
            'reentry' => null,
            'passage' => false,
        ]);
    }

    /** The member's visit recorded within the double-read time of the instant, if any. */
    private function recentVisit(Gym $gym, string $memberId, Carbon $at): ?object
    {
        return DB::table('checkins')->where('gym_id', $gym->id)->where('gym_member_id', $memberId)->whereNull('voided_at')
            ->where('occurred_at', '>', self::stored($at->copy()->subSeconds(self::DOUBLE_READ_SECONDS)))
            ->where('occurred_at', '<', self::stored($at->copy()->addSeconds(self::DOUBLE_READ_SECONDS)))
            ->orderByDesc('occurred_at')->first(['id', 'method', 'occurred_at', 'section_id']);
    }

    /** Records a counted visit; answers its id. */
    private function record(Gym $gym, object $member, ?array $membership, string $method, array $context): string
    {
        $id = (string) Str::uuid();
        $now = Carbon::now();
        $at = $context['at'];
        DB::table('checkins')->insert([
            'id' => $id,
            'gym_id' => $gym->id,
            'gym_member_id' => $member->id,
            'membership_id' => $membership['id'] ?? null,
            'method' => $method,
            'section_id' => $context['section_id'] ?? null,
            'door' => $context['door'] ?? null,
            'device' => $context['device'] ?? null,
            'occurred_at' => self::stored($at),
            'recorded_by' => $context['by'] ?? null,
            'created_at' => $now,
            'updated_at' => $now,
        ]);
        if ($membership !== null && ($membership['sessions_total'] ?? null) !== null) {
            DB::table('memberships')->where('gym_id', $gym->id)->where('id', $membership['id'])
                ->whereColumn('sessions_used', '<', 'sessions_total')
                ->update(['sessions_used' => DB::raw('sessions_used + 1'), 'updated_at' => $now]);
        }
        $last = DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $member->id)->value('last_checkin_at');
        $update = ['checkins_count' => DB::raw('checkins_count + 1'), 'updated_at' => $now];
        if ($last === null || (string) $last < self::stored($at)) {
            $update['last_checkin_at'] = self::stored($at);
        }
        DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $member->id)->update($update);

        return $id;
    }

    // ---- reading the member at the instant ----------------------------

    /** A member of the gym outside the bin whose column holds the value; the row is locked. */
    private function memberRow(Gym $gym, string $column, string $value): ?object
    {
        return DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')->where($column, $value)
            ->lockForUpdate()->first(MemberRecords::MEMBER_COLUMNS);
    }

    /** The member a card number names (CheckinDecider::findMemberByBadge over the gym's cards). */
    private function memberByBadge(Gym $gym, string $badge): ?object
    {
        $exact = $this->memberRow($gym, 'badge_number', $badge);
        if ($exact !== null) {
            return $exact;
        }
        $cards = DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')->whereNotNull('badge_number')
            ->orderBy('member_number')->get(['id', 'badge_number'])
            ->map(static fn (object $m): array => ['id' => $m->id, 'badge_number' => $m->badge_number])->all();
        $found = CheckinDecider::findMemberByBadge($cards, $badge);

        return $found !== null ? $this->memberRow($gym, 'id', $found['id']) : null;
    }

    /**
     * The check-in list's shape with the member's record alone, read for
     * the gym's day of the instant: its visits as of now, whichever of them
     * reached the server first.
     */
    private function list(Gym $gym, ?object $member, Carbon $at): array
    {
        $today = GymClock::today($gym, $at);
        $weekStart = CheckinWeek::start($gym, $at);
        $records = [];
        if ($member !== null) {
            $records[$member->id] = MemberRecords::member($member, new DeskRows($gym));
            $dayStart = CheckinWeek::midnight($gym, $today);
            $dayEnd = CheckinWeek::midnight($gym, GymClock::addDays($today, 1));
            $visits = fn (): \Illuminate\Database\Query\Builder => DB::table('checkins')->where('gym_id', $gym->id)
                ->where('gym_member_id', $member->id)->whereNull('voided_at');
            $memberships = DB::table('memberships')->where('gym_id', $gym->id)->where('gym_member_id', $member->id)
                ->where('status', '<>', Membership::CANCELED)->get(MemberRecords::MEMBERSHIP_COLUMNS);
            // The week's visits on its other days, later ones too (a visit replayed
            // days after it was made): the day's own come as the decision's visits.
            MemberRecords::addMemberships($gym, $records, $memberships, $today,
                static fn (array $ids): array => $visits()->whereIn('membership_id', $ids)
                    ->where('occurred_at', '>=', CheckinWeek::midnight($gym, $weekStart))
                    ->where('occurred_at', '<', CheckinWeek::midnight($gym, GymClock::addDays($weekStart, 7)))
                    ->where(static fn ($q) => $q->where('occurred_at', '<', $dayStart)->orWhere('occurred_at', '>=', $dayEnd))
                    ->groupBy('membership_id')->selectRaw('membership_id, count(*) as visits')->pluck('visits', 'membership_id')
                    ->map(static fn ($n): int => (int) $n)->all(),
                static fn (array $ids): array => $visits()->whereIn('membership_id', $ids)->where('occurred_at', '<', $dayEnd)
                    ->groupBy('membership_id')->selectRaw('membership_id, max(occurred_at) as last_at')->pluck('last_at', 'membership_id')
                    ->map(static fn ($last): ?string => DeskRows::instant($last))->all());
            $records[$member->id]['last_checkin_at'] = DeskRows::instant($visits()->where('occurred_at', '<', $dayEnd)->max('occurred_at'));
        }

        return ['gym' => CheckinList::gymSettings($gym), 'week_start' => $weekStart, 'members' => array_values($records)];
    }

    /**
     * All the member's visits of the gym's day of the instant, as the
     * decision's visits: a replayed visit made before one already recorded
     * that day is a re-entry too. Their sessions are already in the
     * sessions used.
     *
     * @return list<array<string, mixed>>
     */
    private function visits(Gym $gym, ?object $member, Carbon $at): array
    {
        if ($member === null) {
            return [];
        }
        $today = GymClock::today($gym, $at);

        return DB::table('checkins')->where('gym_id', $gym->id)->where('gym_member_id', $member->id)->whereNull('voided_at')
            ->where('occurred_at', '>=', CheckinWeek::midnight($gym, $today))
            ->where('occurred_at', '<', CheckinWeek::midnight($gym, GymClock::addDays($today, 1)))
            ->orderBy('occurred_at')->get(['id', 'membership_id', 'occurred_at'])
            ->map(static fn (object $c): array => ['id' => $c->id, 'member_id' => $member->id, 'membership_id' => $c->membership_id,
                'at' => DeskRows::instant($c->occurred_at), 'consumes_session' => false])->all();
    }

    /** An instant as the database keeps it (UTC, to the second). */
    private static function stored(Carbon $at): string
    {
        return $at->copy()->utc()->format('Y-m-d H:i:s');
    }
}

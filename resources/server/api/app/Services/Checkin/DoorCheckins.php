<?php

namespace App\Services\Checkin;

use App\Models\Gym;
use App\Services\Desk\DeskRows;
use App\Services\Members\MemberFaces;
use DateTimeImmutable;
use DateTimeInterface;
use DateTimeZone;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Check-ins at the door, for every way in (a scanned pass or card code, a
 * check-in code, a member picked by hand, a recognised face, a swiped
 * card, a fingerprint on a terminal): finds the member the request names, reads their record as the
 * check-in list would show it at the instant (DoorWindow), lets
 * CheckinDecider decide, and records a counted visit. A terminal's upload
 * of many scans is decided the same way, each scan after the ones before
 * it (fingerprints()). The answer is the door's result:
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

    /** Members are looked up in groups of this many. */
    private const CHUNK = 400;

    /** @var array<string, string> the reasons' texts looked up for the decisions being made, in their language */
    private array $messages = [];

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
        return $this->run($context, function (array $context) use ($gym, $payload): array {
            $decoded = CheckinDecider::decode($payload);
            $member = match (true) {
                isset($decoded['member_id']) => $this->memberRow($gym, 'id', $decoded['member_id']),
                isset($decoded['card_code']) => $this->memberRow($gym, 'card_code', $decoded['card_code']),
                default => null,
            };
            $window = self::window($gym, $member, $context['at']);

            return [CheckinDecider::decideScan($window->list($member, $context['at']), $window->visits($member, $context['at']), $payload, $context['at'], null), $member, $window];
        });
    }

    /** A check-in code; live codes that name nobody count towards the desk's limit (CodeAttempts). */
    public function code(Gym $gym, string $code, array $context): array
    {
        $live = ! ($context['replay'] ?? false);
        if ($live) {
            $this->attempts->guard($gym->id, $context['who']);
        }
        $result = $this->run($context, function (array $context) use ($gym, $code): array {
            $member = $this->memberRow($gym, 'checkin_code', $code);
            $window = self::window($gym, $member, $context['at']);

            return [CheckinDecider::decideCode($window->list($member, $context['at']), $window->visits($member, $context['at']), $code, $context['at']), $member, $window];
        });
        if ($live && $result['reason'] === 'member_not_found') {
            $this->attempts->failed($gym->id, $context['who']);
        }

        return $result;
    }

    public function badge(Gym $gym, string $badge, array $context): array
    {
        return $this->run($context, function (array $context) use ($gym, $badge): array {
            $member = $this->memberByBadge($gym, $badge);
            $window = self::window($gym, $member, $context['at']);

            return [CheckinDecider::decideBadge($window->list($member, $context['at']), $window->visits($member, $context['at']), $badge, $context['at'], $context['section_id'] ?? null), $member, $window];
        });
    }

    /**
     * A member recognised by face, while the gym has face check-in on and
     * the member has a saved face (CheckinDecider::decideFace).
     */
    public function face(Gym $gym, string $memberId, array $context): array
    {
        return $this->run($context, function (array $context) use ($gym, $memberId): array {
            $member = $this->memberRow($gym, 'id', strtolower($memberId));
            $window = self::window($gym, $member, $context['at']);
            $list = $window->list($member, $context['at']);
            $enrolled = $member !== null && $this->faces->enrolled($gym, $member->id);

            return [CheckinDecider::decideFace(
                $list,
                $window->visits($member, $context['at']),
                $list['members'][0] ?? null,
                (bool) $gym->fresh()->allow_face_checkin,
                $enrolled,
                $context['at']
            ), $member, $window];
        });
    }

    /** A member picked by hand ("manual"). */
    public function member(Gym $gym, string $memberId, string $method, array $context): array
    {
        return $this->run($context, function (array $context) use ($gym, $memberId, $method): array {
            $member = $this->memberRow($gym, 'id', strtolower($memberId));
            if ($member === null) {
                return [CheckinDecider::notFound(), null, null];
            }
            $window = self::window($gym, $member, $context['at']);
            $list = $window->list($member, $context['at']);

            return [CheckinDecider::decideForMember($list, $window->visits($member, $context['at']), $list['members'][0], $context['at'], $method, null), $member, $window];
        });
    }

    /**
     * A scan on a fingerprint terminal: the member whose device_pin is the
     * id the terminal reported, method "biometric", at the terminal's
     * section (the context's section_id).
     */
    public function fingerprint(Gym $gym, string $pin, array $context): array
    {
        $result = [];
        $this->fingerprints($gym, [[$pin, $context['at']]], $context, static function (int|string $key, array $answer) use (&$result): void {
            $result = $answer;
        });

        return $result;
    }

    /**
     * Scans on a fingerprint terminal, each decided as fingerprint() decides
     * it, as if it were made once the ones before it were recorded: the
     * members the ids name are read at once with what their decisions need
     * over the days and weeks of the scans (DoorWindow), and the visits
     * written together. A member's decisions depend on that member's
     * memberships and visits alone, so the scans are taken member by
     * member, each member's in their order.
     *
     * @param  array<array-key, array{0: string, 1: DateTimeInterface|int}>  $scans  [id, instant or Unix time]
     * @param  array  $context  as for fingerprint(), without the instant
     * @param  callable(array-key, array<string, mixed>): void  $answered  given each scan's key and answer, a member's in the scans' order
     */
    public function fingerprints(Gym $gym, array $scans, array $context, callable $answered): void
    {
        $this->messages = [];
        DB::transaction(function () use ($gym, $scans, $context, $answered): void {
            $members = $this->membersWhere($gym, 'device_pin', array_values(array_unique(array_map(static fn (array $scan): string => $scan[0], $scans))));
            $instants = [];
            $utc = (new DateTimeImmutable('@0'))->setTimezone(new DateTimeZone('UTC'));
            foreach ($scans as $key => [$pin, $at]) {
                if (isset($members[$pin])) {
                    $instants[$key] = is_int($at) ? $utc->setTimestamp($at) : $at;
                }
            }
            $window = $instants === [] ? null : DoorWindow::read($gym, array_values($members), array_values($instants));
            $section = $context['section_id'] ?? null;
            $nobody = null;
            $byMember = [];
            foreach ($scans as $key => [$pin]) {
                if (! isset($instants[$key])) {
                    // The same answer for every id no member has.
                    $answered($key, $nobody ??= $this->settle($window, null, CheckinDecider::notFound(), $context));

                    continue;
                }
                $byMember[$pin][] = $key;
            }
            // One member after the other: what a member's decisions read stays at hand.
            foreach ($byMember as $pin => $keys) {
                $member = $members[$pin];
                foreach ($keys as $key) {
                    $context['at'] = $at = $instants[$key];
                    $list = $window->list($member, $at);
                    $decision = CheckinDecider::decideForMember($list, $window->visits($member, $at), $list['members'][0], $at, 'biometric', $section);
                    $answered($key, $this->settle($window, $member, $decision, $context));
                }
            }
            $window?->write();
        });
    }

    /**
     * Decides in one transaction and records a counted grant.
     *
     * @param  callable(array): array{0: array, 1: ?object, 2: ?DoorWindow}  $decide
     */
    private function run(array $context, callable $decide): array
    {
        $this->messages = [];

        return DB::transaction(function () use ($context, $decide): array {
            [$decision, $member, $window] = $decide($context);
            $answer = $this->settle($window, $member, $decision, $context);
            $window?->write();

            return $answer;
        });
    }

    /** The door's data for a decision about the member (or nobody) at the instant. */
    private static function window(Gym $gym, ?object $member, Carbon $at): DoorWindow
    {
        return DoorWindow::read($gym, $member === null ? [] : [$member], [$at]);
    }

    /**
     * The answer to a decision: a grant within the double-read time of a
     * visit already recorded is "already checked in", a counted grant is
     * recorded.
     */
    private function settle(?DoorWindow $window, ?object $member, array $decision, array $context): array
    {
        $result = $decision['result'];
        if ($member !== null && $window !== null && $result['status'] === 'granted') {
            $twin = $window->recentVisit($member->id, $context['at']);
            if ($twin !== null) {
                return $this->answer(self::alreadyCheckedIn($decision, $twin));
            }
        }
        if ($decision['counted'] && $window !== null && $member !== null) {
            $result['checkin']['id'] = $window->record($member, $decision['membership'], $result['checkin']['method'], $context);
        }

        return $this->answer($result);
    }

    /** The result with its message, as the API answers it. */
    private function answer(array $result): array
    {
        $key = $result['reason'] ?? ($result['grant'] ?? 'granted');
        unset($result['grant']);

        return [
            'status' => $result['status'],
            'reason' => $result['reason'],
            'message' => $this->messages[$key] ??= __('checkin.reasons.' . $key),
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

    // ---- finding the member -------------------------------------------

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
     * The gym's members outside the bin whose column holds one of the
     * values, by that value; the rows are locked. Values for half the
     * gym's members or more are looked for in one pass over the gym's
     * members (which locks the few others too) instead of a lookup each.
     *
     * @param  list<string>  $values
     * @return array<string, object>
     */
    private function membersWhere(Gym $gym, string $column, array $values): array
    {
        $many = count($values) > self::CHUNK && 2 * count($values) >= DB::table('gym_members')->where('gym_id', $gym->id)->count();
        $wanted = $many ? array_flip($values) : null;
        $found = [];
        foreach ($many ? [null] : array_chunk($values, self::CHUNK) as $chunk) {
            $rows = DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at');
            if ($chunk === null) {
                $rows->whereNotNull($column);
            } else {
                $rows->whereIn($column, $chunk);
            }
            foreach ($rows->lockForUpdate()->get(MemberRecords::MEMBER_COLUMNS) as $row) {
                $value = (string) $row->{$column};
                if ($wanted === null || isset($wanted[$value])) {
                    $found[$value] = $row;
                }
            }
        }

        return $found;
    }
}

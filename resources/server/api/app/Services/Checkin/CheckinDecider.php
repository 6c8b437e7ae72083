<?php

namespace App\Services\Checkin;

use App\Support\Blanks;
use App\Support\GymClock;
use DateTimeImmutable;
use DateTimeInterface;
use DateTimeZone;
use Illuminate\Support\Carbon;
use Throwable;

/**
 * The door's rules: who may come in, with which membership, and why not.
 * The desks decide offline with the same rules on the same data (the
 * check-in list), so a person let in at a desk without internet is let in
 * by the server when the visit reaches it; both run the shared cases of
 * tests/cases/checkin-decisions.json, and any change here goes to the
 * desk's engine too.
 *
 * Pure: it reads a list shaped like the check-in list (`gym` with its door
 * settings, zone and sections, `week_start`, `members` as MemberRecords
 * builds them) and `visits`, the member's visits the records do not count
 * yet ({id, member_id, membership_id, at (ISO), consumes_session}), and
 * decides at an instant. The answer is a decision:
 * {member (record or null), membership (the membership that carried the
 * visit, or null), counted (a visit to record), reentry, passage, result}
 * with the result as the desks show it, without its message (reason
 * `granted`, `granted_again` and `granted_pass` name the grant's text).
 */
final class CheckinDecider
{
    /** The largest 24-bit number: the card number a gate panel keeps. */
    private const LOW_BITS_MAX = '16777215';

    private const LOW_BITS = 16777216;

    /** Days before a medical certificate or licence runs out that the desk is warned. */
    private const DOCUMENT_WARNING_DAYS = 14;

    private const EXPIRES_SOON_DAYS = 3;

    private const FEW_SESSIONS = 2;

    /** How many answers of the date helpers are kept (see $dates). */
    private const KEPT_DATES = 20000;

    /**
     * The answers of the pure date helpers below, by their arguments: a
     * terminal's upload decides thousands of scans on the same few days
     * and visits, and working a date out again costs more than the rest
     * of a decision.
     *
     * @var array<string, string|int>
     */
    private static array $dates = [];

    /** @var array<string, DateTimeZone> the zones named so far */
    private static array $zones = [];

    private static ?DateTimeImmutable $utc = null;

    // ---- scanned texts, passes and card numbers -----------------------

    /**
     * A scanned text: a member pass {member_id, step, signature}, a card
     * code {card_code}, or null. Blanks at both ends (Blanks) are ignored,
     * letters compared without case.
     */
    public static function decode(string $text): ?array
    {
        $text = Blanks::trim($text);
        if (preg_match('/^KP1:M:([0-9a-f-]{36})\.(\d+)\.([0-9a-f]{20})$/iD', $text, $m) === 1) {
            // A step too long for an integer is far out of any window.
            $step = strlen(ltrim($m[2], '0')) > 18 ? PHP_INT_MAX : (int) $m[2];

            return ['member_id' => strtolower($m[1]), 'step' => $step, 'signature' => strtolower($m[3])];
        }
        if (preg_match('/^KP1:C:([A-Z0-9]{6,32})$/iD', $text, $m) === 1) {
            return ['card_code' => strtoupper($m[1])];
        }
        if (preg_match('/^[A-Z0-9]{12}$/iD', $text) === 1) {
            return ['card_code' => strtoupper($text)];
        }

        return null;
    }

    /**
     * Whether two card numbers name the same card: equal texts, or two
     * numbers of 1 to 20 digits of which the smaller fits in 24 bits, the
     * larger does not, and the larger's low 24 bits are the smaller (a card
     * read in full and the number a gate panel keeps of it). Numbers of 20
     * digits exceed PHP's integers: they are compared as decimal texts.
     */
    public static function badgeNumbersMatch(string $a, string $b): bool
    {
        if ($a === $b) {
            return true;
        }
        if (preg_match('/^\d{1,20}$/D', $a) !== 1 || preg_match('/^\d{1,20}$/D', $b) !== 1) {
            return false;
        }
        $a = self::digits($a);
        $b = self::digits($b);
        [$small, $large] = self::compareDigits($a, $b) <= 0 ? [$a, $b] : [$b, $a];

        return self::compareDigits($small, self::LOW_BITS_MAX) <= 0
            && self::compareDigits($large, self::LOW_BITS_MAX) > 0
            && self::lowBits($large) === (int) $small;
    }

    /**
     * The member a card number names: the first whose badge number is the
     * same text, else the only one that matches by the 24-bit rule (none
     * when several do).
     *
     * @param  iterable<array<string, mixed>>  $members  records with `badge_number`
     */
    public static function findMemberByBadge(iterable $members, string $number): ?array
    {
        $matches = [];
        foreach ($members as $member) {
            $badge = $member['badge_number'] ?? null;
            if ($badge === null || $badge === '') {
                continue;
            }
            if ((string) $badge === $number) {
                return $member;
            }
            if (self::badgeNumbersMatch((string) $badge, $number)) {
                $matches[] = $member;
            }
        }

        return count($matches) === 1 ? $matches[0] : null;
    }

    /** Decimal digits without leading zeros ("0" stays). */
    private static function digits(string $n): string
    {
        $n = ltrim($n, '0');

        return $n === '' ? '0' : $n;
    }

    /** Compares two numbers written without leading zeros. */
    private static function compareDigits(string $a, string $b): int
    {
        return strlen($a) <=> strlen($b) ?: strcmp($a, $b) <=> 0;
    }

    /** A decimal number's value modulo 2^24, digit by digit (never above 2^28). */
    private static function lowBits(string $n): int
    {
        $r = 0;
        foreach (str_split($n) as $d) {
            $r = ($r * 10 + (int) $d) % self::LOW_BITS;
        }

        return $r;
    }

    // ---- the gym's clock ----------------------------------------------

    /** The gym's zone named in the list; an unknown one is the default. */
    public static function zone(?string $name): DateTimeZone
    {
        $name = $name !== null && $name !== '' ? $name : GymClock::DEFAULT_ZONE;
        try {
            return self::$zones[$name] ??= new DateTimeZone($name);
        } catch (Throwable) {
            return new DateTimeZone(GymClock::DEFAULT_ZONE);
        }
    }

    /**
     * An instant in the gym: its date, the minutes since local midnight and
     * the weekday (0 = Sunday .. 6 = Saturday).
     *
     * @return array{date: string, minutes: int, weekday: int}
     */
    public static function localTime(DateTimeInterface $at, DateTimeZone $zone): array
    {
        // The wall clock is UTC moved by the zone's offset at that instant:
        // its day since 1970 (a Thursday) and the seconds into that day.
        $local = $at->getTimestamp() + $zone->getOffset($at);
        $seconds = $local % 86400;
        if ($seconds < 0) {
            $seconds += 86400;
        }
        $day = intdiv($local - $seconds, 86400);

        return [
            'date' => self::$dates["ymd $day"] ?? self::keep("ymd $day", gmdate('Y-m-d', $day * 86400)),
            'minutes' => intdiv($seconds, 60),
            'weekday' => ($day % 7 + 11) % 7,
        ];
    }

    /** The Saturday that starts a date's week. */
    public static function weekStartOf(string $date): string
    {
        $key = "week $date";
        if (! isset(self::$dates[$key])) {
            $weekday = (int) Carbon::createFromFormat('!Y-m-d', $date, 'UTC')->format('w');
            self::keep($key, GymClock::addDays($date, -(($weekday + 1) % 7)));
        }

        return self::$dates[$key];
    }

    /** The gym's date of an instant the list gives (ISO 8601). */
    private static function localDate(string $at, DateTimeZone $zone): string
    {
        $key = 'date ' . $zone->getName() . ' ' . $at;
        if (isset(self::$dates[$key])) {
            return self::$dates[$key];
        }
        $time = self::zuluTime($at);
        if ($time === null) {
            return Carbon::parse($at)->setTimezone($zone)->format('Y-m-d');
        }

        return self::keep($key, GymClock::dateIn($zone, $time));
    }

    /** The Unix time of an instant the list gives (ISO 8601). */
    private static function timestamp(string $at): int
    {
        return self::$dates["time $at"] ?? (self::zuluTime($at)?->getTimestamp() ?? Carbon::parse($at)->getTimestamp());
    }

    /**
     * An instant written as the list writes them ("2026-03-12T09:30:00Z"),
     * read without the general parser (and kept); null for another form
     * (another offset, "yesterday"), which is read each time.
     */
    private static function zuluTime(string $at): ?DateTimeImmutable
    {
        if (
            strlen($at) !== 20 || $at[10] !== 'T' || $at[19] !== 'Z'
            || preg_match('/^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)Z$/D', $at, $m) !== 1
            || (int) $m[1] < 1000 || ! checkdate((int) $m[2], (int) $m[3], (int) $m[1]) || (int) $m[4] > 23 || (int) $m[5] > 59 || (int) $m[6] > 59
        ) {
            return null;
        }
        self::$utc ??= new DateTimeImmutable('@0');
        $time = self::$utc->setTimestamp(gmmktime((int) $m[4], (int) $m[5], (int) $m[6], (int) $m[2], (int) $m[3], (int) $m[1]));
        self::keep("time $at", $time->getTimestamp());

        return $time;
    }

    /** Whole days from one date to another (GymClock::daysBetween). */
    private static function daysBetween(string $from, string $to): int
    {
        return (self::$dates["day $to"] ?? self::keep("day $to", GymClock::dayNumber($to)))
            - (self::$dates["day $from"] ?? self::keep("day $from", GymClock::dayNumber($from)));
    }

    /** A date plus days (GymClock::addDays). */
    private static function addDays(string $date, int $days): string
    {
        return self::$dates["add $date $days"] ?? self::keep("add $date $days", GymClock::addDays($date, $days));
    }

    private static function keep(string $key, string|int $value): string|int
    {
        if (count(self::$dates) >= self::KEPT_DATES) {
            self::$dates = [];
        }

        return self::$dates[$key] = $value;
    }

    /** Minutes of a time "HH:MM" (missing parts count 0). */
    private static function minutesOf(mixed $time): int
    {
        $parts = explode(':', (string) $time);

        return (int) ($parts[0] ?? 0) * 60 + (int) ($parts[1] ?? 0);
    }

    /** Whether the minutes fall in one of the slots, entry allowed `early` minutes before its start. */
    private static function inSlots(array $slots, int $minutes, int $early): bool
    {
        foreach ($slots as $slot) {
            $start = self::minutesOf($slot['start'] ?? null);
            $end = self::minutesOf($slot['end'] ?? null);
            if ($end >= $start && $start - $early <= $minutes && $minutes <= $end) {
                return true;
            }
        }

        return false;
    }

    // ---- per kind of request -------------------------------------------

    /** A scanned text: a member pass or a card code. */
    public static function decideScan(array $list, array $visits, string $text, Carbon $now, ?string $sectionId = null): array
    {
        $gym = $list['gym'];
        $decoded = self::decode($text);
        if ($decoded === null) {
            return self::refusal('invalid_code');
        }
        if (isset($decoded['member_id'])) {
            if (($gym['allow_member_qr'] ?? null) !== true) {
                return self::refusal('method_disabled');
            }
            $member = self::memberWhere($list, 'id', $decoded['member_id']);
            if ($member === null) {
                return self::refusal('member_not_found');
            }
            $current = MemberPass::step($now->getTimestamp(), (int) ($gym['qr_period'] ?? 30));
            $within = abs($current - $decoded['step']) <= (int) ($gym['qr_window'] ?? 1);
            if (! $within || ! MemberPass::verify($member['pass_secret'] ?? null, $decoded['member_id'], $decoded['step'], $decoded['signature'])) {
                return self::refusal($within ? 'invalid_code' : 'expired_code', $member);
            }

            return self::decideForMember($list, $visits, $member, $now, 'member_qr', $sectionId);
        }
        if (($gym['allow_card'] ?? null) !== true) {
            return self::refusal('method_disabled');
        }
        $member = self::memberWhere($list, 'card_code', $decoded['card_code']);

        return $member === null ? self::refusal('member_not_found') : self::decideForMember($list, $visits, $member, $now, 'card', $sectionId);
    }

    /** A check-in code typed on the pad (blanks at both ends ignored). */
    public static function decideCode(array $list, array $visits, string $code, Carbon $now): array
    {
        if (($list['gym']['allow_checkin_code'] ?? null) === false) {
            return self::refusal('method_disabled');
        }
        $member = self::memberWhere($list, 'checkin_code', Blanks::trim($code));

        return $member === null ? self::refusal('member_not_found') : self::decideForMember($list, $visits, $member, $now, 'code', null);
    }

    /** A card swiped on a gate or on the desk's reader (blanks anywhere in its number left out). */
    public static function decideBadge(array $list, array $visits, string $number, Carbon $now, ?string $sectionId = null): array
    {
        $member = self::findMemberByBadge($list['members'], Blanks::strip($number));

        return $member === null ? self::refusal('member_not_found') : self::decideForMember($list, $visits, $member, $now, 'nfc', $sectionId);
    }

    /**
     * A face the desk recognised as the member's. Refused while the gym has
     * face check-in off, and for a member without a saved face (a desk
     * still holding a face removed since). The check-in list does not carry
     * either: a desk learns both from its face list (FaceTemplates), which
     * holds no face while face check-in is off and only the members' saved
     * faces, so it recognises no one else.
     */
    public static function decideFace(array $list, array $visits, ?array $member, bool $faceCheckin, bool $enrolled, Carbon $now): array
    {
        if (! $faceCheckin) {
            return self::refusal('face_checkin_disabled');
        }
        if ($member === null) {
            return self::refusal('member_not_found');
        }
        if (! $enrolled) {
            return self::refusal('no_face_template', $member);
        }

        return self::decideForMember($list, $visits, $member, $now, 'face', null);
    }

    private static function memberWhere(array $list, string $field, string $value): ?array
    {
        foreach ($list['members'] as $member) {
            if (($member[$field] ?? null) !== null && (string) $member[$field] === $value) {
                return $member;
            }
        }

        return null;
    }

    // ---- deciding for a member ------------------------------------------

    /**
     * Whether the member comes in at section S (null: a main door), with
     * which membership, counted or not.
     */
    public static function decideForMember(array $list, array $visits, array $member, DateTimeInterface $now, string $method, ?string $sectionId): array
    {
        $gym = $list['gym'];
        $zone = self::zone($gym['timezone'] ?? null);
        $time = self::localTime($now, $zone);
        $today = $time['date'];
        $early = (int) ($gym['early_entry_minutes'] ?? 0);
        $weekStart = self::weekStartOf($today);
        $localDate = static fn (string $at): string => self::localDate($at, $zone);

        if (($member['status'] ?? null) !== 'active') {
            return self::decision($member, null, 'denied', 'member_blocked', $method, $now, $today);
        }

        $local = array_values(array_filter($visits, static fn (array $v): bool => ($v['member_id'] ?? null) === $member['id']));
        $memberships = $member['memberships'] ?? [];
        $byId = [];
        foreach ($memberships as $ms) {
            $byId[$ms['id']] = $ms;
        }
        $left = static function (array $ms) use ($local): ?int {
            if (($ms['sessions_remaining'] ?? null) === null) {
                return null;
            }
            $used = count(array_filter($local, static fn (array $v): bool => ($v['membership_id'] ?? null) === $ms['id'] && ($v['consumes_session'] ?? false)));

            return max(0, (int) $ms['sessions_remaining'] - $used);
        };
        $shown = static fn (array $ms): array => ['sessions_remaining' => $left($ms)] + $ms;
        $fits = static fn (array $ms): bool => $sectionId === null || empty($ms['section_ids']) || in_array($sectionId, $ms['section_ids'], true);
        $validToday = static fn (array $ms): bool => $ms['start_date'] <= $today && $today <= $ms['end_date'];

        $rules = static function (array $ms, bool $weekly) use ($time, $early, $list, $weekStart, $local, $localDate): ?string {
            $days = $ms['allowed_days'] ?? null;
            if (! empty($days) && ! in_array($time['weekday'], array_map('intval', $days), true)) {
                return 'day_not_allowed';
            }
            $slots = $ms['time_slots'] ?? null;
            if (! empty($slots) && ! self::inSlots($slots, $time['minutes'], $early)) {
                return 'outside_allowed_hours';
            }
            $schedule = $ms['group_schedule'] ?? null;
            if ($schedule !== null) {
                $classes = array_values(array_filter($schedule, static fn (array $c): bool => (int) ($c['day'] ?? -1) === $time['weekday']));
                if (! self::inSlots($classes, $time['minutes'], $early)) {
                    return 'outside_group_schedule';
                }
            }
            if ($weekly && ($ms['weekly_limit'] ?? null) !== null) {
                $counted = (($list['week_start'] ?? null) === $weekStart ? (int) ($ms['visits_this_week'] ?? 0) : 0)
                    + count(array_filter($local, static fn (array $v): bool => ($v['membership_id'] ?? null) === $ms['id'] && $localDate($v['at']) >= $weekStart));
                if ($counted >= (int) $ms['weekly_limit']) {
                    return 'weekly_limit_reached';
                }
            }

            return null;
        };

        // Today's earlier entries, oldest first.
        $entries = [];
        foreach ($local as $v) {
            if ($localDate($v['at']) === $today) {
                $entries[] = ['membership_id' => $v['membership_id'] ?? null, 'at' => $v['at'], 'id' => $v['id'] ?? null];
            }
        }
        foreach ($memberships as $ms) {
            if (($ms['last_visit_at'] ?? null) !== null && $localDate($ms['last_visit_at']) === $today) {
                $entries[] = ['membership_id' => $ms['id'], 'at' => $ms['last_visit_at'], 'id' => null];
            }
        }
        if ($entries === [] && ($member['last_checkin_at'] ?? null) !== null && $localDate($member['last_checkin_at']) === $today) {
            $entries[] = ['membership_id' => null, 'at' => $member['last_checkin_at'], 'id' => null];
        }
        usort($entries, static fn (array $a, array $b): int => self::timestamp($a['at']) <=> self::timestamp($b['at']));
        $earlier = null;
        foreach ($entries as $entry) {
            $ms = $entry['membership_id'] !== null ? ($byId[$entry['membership_id']] ?? null) : null;
            if ($ms !== null ? $fits($ms) : $sectionId === null) {
                $earlier = $entry + ['membership' => $ms];
                break;
            }
        }

        if ($earlier !== null) {
            $ms = $earlier['membership'];
            if ($ms === null) {
                foreach ($memberships as $candidate) {
                    if ($validToday($candidate) && $fits($candidate)) {
                        $ms = $candidate;
                        break;
                    }
                }
            }
            if ($ms !== null && ($reason = $rules($ms, false)) !== null) {
                return self::decision($member, $shown($ms), 'denied', $reason, $method, $now, $today);
            }
            $decision = self::decision($member, $ms !== null ? $shown($ms) : null, 'granted', 'granted_again', $method, $now, $today, $sectionId);
            $decision['result']['checkin'] = ['id' => (string) ($earlier['id'] ?? ''), 'method' => $method,
                'checked_in_at' => gmdate('Y-m-d\TH:i:s\Z', self::timestamp($earlier['at'])), 'section_id' => $sectionId];
            $decision['result']['reentry'] = ['id' => '', 'method' => $method, 'entered_at' => self::iso($now)];
            $decision['reentry'] = true;

            return $decision;
        }

        $valid = array_values(array_filter($memberships, static fn (array $ms): bool => $validToday($ms) && $left($ms) !== 0));
        if ($valid === []) {
            foreach ($memberships as $ms) {
                if ($ms['start_date'] > $today) {
                    return self::decision($member, $shown($ms), 'denied', 'membership_not_started', $method, $now, $today);
                }
            }
            foreach ($memberships as $ms) {
                if ($left($ms) === 0) {
                    return self::decision($member, $shown($ms), 'denied', 'sessions_exhausted', $method, $now, $today);
                }
            }
            $latest = $member['latest_membership'] ?? null;
            $reason = $latest !== null && ($latest['sessions_exhausted'] ?? false) ? 'sessions_exhausted' : 'no_active_membership';

            return self::decision($member, $latest, 'denied', $reason, $method, $now, $today);
        }

        $kept = array_values(array_filter($valid, $fits));
        if ($kept === []) {
            return self::decision($member, $shown($valid[0]), 'denied', 'section_not_in_plan', $method, $now, $today);
        }

        $counting = $kept;
        $passages = [];
        if ($sectionId === null && count($kept) > 1) {
            $atOwnDoor = [];
            foreach ($list['gym']['sections'] ?? [] as $section) {
                $atOwnDoor[$section['id']] = (bool) ($section['counts_at_door'] ?? false);
            }
            $counting = [];
            foreach ($kept as $ms) {
                $sections = $ms['section_ids'] ?? null;
                $passage = ! empty($sections) && array_reduce($sections, static fn (bool $all, $id): bool => $all && ($atOwnDoor[$id] ?? false), true);
                if ($passage) {
                    $passages[] = $ms;
                } else {
                    $counting[] = $ms;
                }
            }
        }

        $failed = null;
        foreach ($counting as $ms) {
            $reason = $rules($ms, true);
            if ($reason === null) {
                $remaining = $left($ms);
                $decision = self::decision($member, ['sessions_remaining' => $remaining === null ? null : $remaining - 1] + $ms, 'granted', 'granted', $method, $now, $today, $sectionId);
                $decision['result']['checkin'] = ['id' => '', 'method' => $method, 'checked_in_at' => self::iso($now), 'section_id' => $sectionId];
                $decision['counted'] = true;

                return $decision;
            }
            $failed ??= [$reason, $ms];
        }
        foreach ($passages as $ms) {
            $reason = $rules($ms, false);
            if ($reason === null) {
                $decision = self::decision($member, $shown($ms), 'granted', 'granted_pass', $method, $now, $today, $sectionId);
                $decision['result']['passage'] = true;
                $decision['passage'] = true;

                return $decision;
            }
            $failed ??= [$reason, $ms];
        }

        return self::decision($member, $shown($failed[1]), 'denied', $failed[0], $method, $now, $today);
    }

    // ---- results -----------------------------------------------------------

    /** The refusal of a request that names no member (a member id nobody has). */
    public static function notFound(): array
    {
        return self::refusal('member_not_found');
    }

    /** A refusal before any member is decided (the member shown when known). */
    private static function refusal(string $reason, ?array $member = null): array
    {
        return [
            'member' => $member,
            'membership' => null,
            'counted' => false,
            'reentry' => false,
            'passage' => false,
            'result' => self::result('denied', $reason, [], $member, null),
        ];
    }

    /**
     * A decision for a member with the membership it names (as shown):
     * the result with its days left and, unless refused, its warnings.
     */
    private static function decision(array $member, ?array $membership, string $status, string $reason, string $method, DateTimeInterface $now, string $today, ?string $sectionId = null): array
    {
        $daysRemaining = $membership !== null ? max(0, self::daysBetween($today, $membership['end_date'])) : 0;
        $warnings = [];
        if ($status !== 'denied' && $membership !== null) {
            foreach (['medical' => 'medical_expires_on', 'license' => 'license_expires_on'] as $kind => $field) {
                $date = $member[$field] ?? null;
                if ($date === null) {
                    continue;
                }
                if ($date < $today) {
                    $warnings[] = $kind . '_expired';
                } elseif ($date <= self::addDays($today, self::DOCUMENT_WARNING_DAYS)) {
                    $warnings[] = $kind . '_expiring';
                }
            }
            if ($daysRemaining <= self::EXPIRES_SOON_DAYS) {
                $warnings[] = 'expires_soon';
            }
            if (($membership['sessions_remaining'] ?? null) !== null && $membership['sessions_remaining'] <= self::FEW_SESSIONS) {
                $warnings[] = 'few_sessions_left';
            }
        }
        $shown = $membership === null ? null : [
            'id' => $membership['id'],
            'plan_name' => $membership['plan_name'] ?? null,
            'start_date' => $membership['start_date'],
            'end_date' => $membership['end_date'],
            'days_remaining' => $daysRemaining,
            'sessions_total' => $membership['sessions_total'] ?? null,
            'sessions_remaining' => $membership['sessions_remaining'] ?? null,
        ];

        return [
            'member' => $member,
            'membership' => $membership,
            'counted' => false,
            'reentry' => false,
            'passage' => false,
            'result' => self::result($status, $status === 'denied' ? $reason : null, $warnings, $member, $shown) + ['grant' => $status === 'denied' ? null : $reason],
        ];
    }

    /** @return array<string, mixed> */
    private static function result(string $status, ?string $reason, array $warnings, ?array $member, ?array $membership): array
    {
        return [
            'status' => $status,
            'reason' => $reason,
            'warnings' => $warnings,
            'checkin' => null,
            'reentry' => null,
            'passage' => false,
            'member' => $member === null ? null : [
                'id' => $member['id'],
                'member_number' => $member['member_number'] ?? null,
                'full_name' => $member['full_name'] ?? null,
                'photo' => $member['photo'] ?? null,
                'status' => $member['status'] ?? null,
            ],
            'membership' => $membership,
        ];
    }

    private static function iso(DateTimeInterface $at): string
    {
        return gmdate('Y-m-d\TH:i:s\Z', $at->getTimestamp());
    }
}

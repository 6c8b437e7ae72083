<?php

namespace App\Support;

use App\Models\Gym;
use DateTimeInterface;
use DateTimeZone;
use Illuminate\Support\Carbon;
use Throwable;

/**
 * The gym's calendar. Membership days, "today" and the bin's days are the
 * gym's local dates, in its time zone, whatever the server's zone is.
 * Calendar dates are 'YYYY-MM-DD' texts, which compare and sort correctly
 * as texts.
 */
final class GymClock
{
    public const DEFAULT_ZONE = 'Africa/Algiers';

    public static function zone(Gym $gym): DateTimeZone
    {
        try {
            return new DateTimeZone((string) ($gym->timezone ?: self::DEFAULT_ZONE));
        } catch (Throwable) {
            return new DateTimeZone(self::DEFAULT_ZONE);
        }
    }

    /** The gym's local calendar date at an instant (now when none). */
    public static function today(Gym $gym, ?DateTimeInterface $at = null): string
    {
        return self::dateIn(self::zone($gym), $at ?? Carbon::now());
    }

    /** The calendar date in a zone at an instant. */
    public static function dateIn(DateTimeZone $zone, DateTimeInterface $at): string
    {
        // The zone's offset at that instant, without making a date in the zone.
        return gmdate('Y-m-d', $at->getTimestamp() + $zone->getOffset($at));
    }

    /** A calendar date plus a number of days (negative to go back). */
    public static function addDays(string $date, int $days): string
    {
        return Carbon::createFromFormat('!Y-m-d', $date, 'UTC')->addDays($days)->format('Y-m-d');
    }

    /** Whole days from one calendar date to another (negative when it lies before). */
    public static function daysBetween(string $from, string $to): int
    {
        return self::dayNumber($to) - self::dayNumber($from);
    }

    /** The days from 1 January 1970 to a calendar date (negative before it). */
    public static function dayNumber(string $date): int
    {
        return intdiv(Carbon::createFromFormat('!Y-m-d', $date, 'UTC')->getTimestamp(), 86400);
    }

    /** Whether a text is a real calendar date written 'YYYY-MM-DD'. */
    public static function isDate(mixed $value): bool
    {
        if (! is_string($value) || preg_match('/^(\d{4})-(\d\d)-(\d\d)$/D', $value, $m) !== 1) {
            return false;
        }

        return checkdate((int) $m[2], (int) $m[3], (int) $m[1]);
    }
}

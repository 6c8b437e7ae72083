<?php

namespace App\Services\Desk;

use Illuminate\Support\Carbon;
use Throwable;

/**
 * Times of the desk exports. Each export answers `generated_at`, the
 * server's time taken before anything is read, and a desk asks for the
 * next one with `since` = that time: "what changed since".
 *
 * Rows carry their change time in updated_at, to the second, and a write
 * request stamps its rows before it commits (a whole request may be one
 * transaction). So a row stamped just before an export began may become
 * visible only after the export read its table. The rows changed "since"
 * are therefore read from a little earlier: from `since` cut to the second,
 * minus OVERLAP_SECONDS. A desk receives such rows twice, which the merge
 * of a delta absorbs; it never misses one.
 */
final class ChangeWindow
{
    /** Longest time a write may take between stamping its rows and committing. */
    public const OVERLAP_SECONDS = 60;

    /** Days removals are remembered; a `since` older than that gets a full export. */
    public const REMOVALS_KEPT_DAYS = 7;

    /** The export's time, to the millisecond (the desks work out their clock offset from it). */
    public static function now(): Carbon
    {
        return Carbon::now('UTC');
    }

    /** An instant as the exports write it: "2026-03-10T09:30:00.250Z". */
    public static function iso(Carbon $at): string
    {
        return $at->copy()->setTimezone('UTC')->format('Y-m-d\TH:i:s.v\Z');
    }

    /**
     * A `since` as sent back by a desk: an ISO 8601 date and time with its
     * zone ("Z" or an offset), seconds and fraction optional. Null when the
     * text is not one.
     */
    public static function parse(mixed $text): ?Carbon
    {
        if (! is_string($text) || preg_match('/^\d{4}-\d\d-\d\dT\d\d:\d\d(:\d\d(\.\d{1,9})?)?(Z|[+-]\d\d:?\d\d)$/Di', $text) !== 1) {
            return null;
        }
        try {
            $at = Carbon::parse($text)->setTimezone('UTC');
        } catch (Throwable) {
            return null;
        }
        // Carbon rolls impossible dates over (February 30th): refuse them.
        $local = substr($text, 0, 10);
        [$y, $m, $d] = array_map('intval', explode('-', $local));

        return checkdate($m, $d, $y) ? $at : null;
    }

    /** The stored time ('Y-m-d H:i:s', UTC) from which rows count as changed since `since`. */
    public static function changedFrom(Carbon $since): string
    {
        return $since->copy()->setTimezone('UTC')->startOfSecond()->subSeconds(self::OVERLAP_SECONDS)->format('Y-m-d H:i:s');
    }

    /** Whether the removals since `since` are all still remembered, so that a delta can be answered. */
    public static function deltaPossible(Carbon $since, Carbon $now): bool
    {
        return $since->greaterThan($now->copy()->subDays(self::REMOVALS_KEPT_DAYS)->addHour());
    }
}

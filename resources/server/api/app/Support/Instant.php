<?php

namespace App\Support;

use DateTimeInterface;
use Illuminate\Support\Carbon;

/**
 * Instants kept to the millisecond, for the rows whose order within one
 * second decides a figure: payments and refunds against the cash drawer's
 * sessions, stock movements and the "stock after" they show, debts paid
 * oldest first.
 *
 * The models of those rows store their instants in FORMAT; a query bound
 * compares with text() (the query builder would cut a DateTime to the
 * second). The text sorts like the instant, also beside a value stored to
 * the second before ("…:05" < "…:05.000" < "…:05.001"), and PostgreSQL reads
 * it as a timestamp(3).
 */
final class Instant
{
    public const FORMAT = 'Y-m-d H:i:s.v';

    /** The instant as the millisecond columns hold it, in UTC. */
    public static function text(DateTimeInterface $at): string
    {
        return Carbon::instance($at)->utc()->format(self::FORMAT);
    }
}

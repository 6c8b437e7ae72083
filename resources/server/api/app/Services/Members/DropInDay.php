<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Services\Desk\DeskRows;
use App\Services\Reports\Periods;
use App\Support\GymClock;
use App\Support\Money;
use Illuminate\Support\Facades\DB;
use stdClass;

/**
 * One day of single sessions, as the sessions page lists them: the day is
 * the gym's local calendar day (from its midnight to the next one, in its
 * time zone), the sessions are all of that day's, canceled ones included,
 * newest first, and the summary counts and adds up the ones not canceled
 * (a canceled session gave its money back).
 *
 * Each session is the desk's row (DeskRows::dropIn) plus `listed_price`:
 * the type's price when the session was charged another amount (a sale
 * made offline at the price the desk had then), else null.
 */
final class DropInDay
{
    /** @return array{date: string, sessions: list<array<string, mixed>>, summary: array{total: float|int, count: int}} */
    public function day(Gym $gym, ?string $date): array
    {
        $date ??= GymClock::today($gym);
        [$from, $to] = self::bounds($gym, $date);
        $rows = new DeskRows($gym);
        $sessions = DB::table('drop_ins')->where('gym_id', $gym->id)
            ->where('occurred_at', '>=', $from)->where('occurred_at', '<', $to)
            ->orderByDesc('occurred_at')->orderByDesc('created_at')->orderByDesc('id')->get();

        $cents = 0;
        $count = 0;
        foreach ($sessions as $session) {
            if ($session->canceled_at === null) {
                $cents += Money::cents(DeskRows::money($session->amount));
                $count++;
            }
        }

        return [
            'date' => $date,
            'sessions' => $sessions->map(static fn (stdClass $s): array => self::row($rows, $s))->values()->all(),
            'summary' => ['total' => Money::value($cents), 'count' => $count],
        ];
    }

    /** @return array<string, mixed> */
    public static function row(DeskRows $rows, stdClass $session): array
    {
        return $rows->dropIn($session) + [
            'listed_price' => $session->listed_price === null ? null : DeskRows::money($session->listed_price),
        ];
    }

    /**
     * The first instant of the gym's local day and the first of the next,
     * as stored instants (UTC 'Y-m-d H:i:s'). A day of a clock change is 23
     * or 25 hours long.
     *
     * @return array{string, string}
     */
    public static function bounds(Gym $gym, string $date): array
    {
        return Periods::dayBounds($gym, $date);
    }
}

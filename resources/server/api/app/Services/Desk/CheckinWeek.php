<?php

namespace App\Services\Desk;

use App\Models\Gym;
use App\Support\GymClock;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The gym's check-in week, which starts on Saturday in the gym's time zone
 * (a weekly visit limit counts the visits since then), and the visits of
 * each membership in it.
 */
final class CheckinWeek
{
    /** The Saturday ('YYYY-MM-DD') that starts the gym's week at an instant. */
    public static function start(Gym $gym, Carbon $at): string
    {
        return self::startOf(GymClock::today($gym, $at));
    }

    /** The Saturday ('YYYY-MM-DD') that starts a date's week. */
    public static function startOf(string $date): string
    {
        // 0 = Sunday .. 6 = Saturday; Saturday is 0 days into its week, Friday 6.
        $weekday = (int) Carbon::createFromFormat('!Y-m-d', $date, 'UTC')->format('w');

        return GymClock::addDays($date, -(($weekday + 1) % 7));
    }

    /** The instant (stored form, UTC) of the gym's local midnight starting a day. */
    public static function midnight(Gym $gym, string $day): string
    {
        return Carbon::createFromFormat('!Y-m-d', $day, GymClock::zone($gym))->setTimezone('UTC')->format('Y-m-d H:i:s');
    }

    /**
     * The visits (check-ins not voided) counted on each membership since the
     * week started.
     *
     * @return array<string, int> membership id to visits
     */
    public static function visits(Gym $gym, string $weekStart): array
    {
        return DB::table('checkins')->where('gym_id', $gym->id)
            ->where('occurred_at', '>=', self::midnight($gym, $weekStart))
            ->whereNull('voided_at')->whereNotNull('membership_id')
            ->groupBy('membership_id')->selectRaw('membership_id, count(*) as visits')
            ->pluck('visits', 'membership_id')->map(static fn ($n): int => (int) $n)->all();
    }

    /**
     * visits() for these memberships only (those of a delta): read through
     * each membership's visits, not the gym's whole week.
     *
     * @param  list<string>  $membershipIds
     * @return array<string, int> membership id to visits (none: left out)
     */
    public static function visitsOf(Gym $gym, string $weekStart, array $membershipIds): array
    {
        $visits = [];
        $from = self::midnight($gym, $weekStart);
        foreach (array_chunk(array_values(array_unique($membershipIds)), 500) as $chunk) {
            $found = DB::table('checkins')->where('gym_id', $gym->id)->whereIn('membership_id', $chunk)
                ->whereNull('voided_at')->where('occurred_at', '>=', $from)
                ->groupBy('membership_id')->selectRaw('membership_id, count(*) as visits')->pluck('visits', 'membership_id');
            foreach ($found as $id => $n) {
                $visits[$id] = (int) $n;
            }
        }

        return $visits;
    }
}

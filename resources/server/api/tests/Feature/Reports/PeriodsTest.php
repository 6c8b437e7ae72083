<?php

namespace Tests\Feature\Reports;

use App\Models\Gym;
use App\Services\Reports\Periods;
use Tests\TestCase;

/** The gym's calendar as the reports cut it: days across clock changes, months cut to the period. */
class PeriodsTest extends TestCase
{
    private static function gym(string $zone): Gym
    {
        return (new Gym())->forceFill(['timezone' => $zone]);
    }

    public function test_a_day_runs_from_the_gym_s_midnight_to_the_next_across_a_clock_change(): void
    {
        [$from, $until] = Periods::range(self::gym('Europe/Paris'), '2026-03-29', '2026-03-29');
        $this->assertSame(['2026-03-28 23:00:00', '2026-03-29 22:00:00'], [Periods::bound($from), Periods::bound($until)]);

        [$from, $until] = Periods::range(self::gym('America/Los_Angeles'), '2026-03-01', '2026-03-31');
        $this->assertSame(['2026-03-01 08:00:00', '2026-04-01 07:00:00'], [Periods::bound($from), Periods::bound($until)]);
    }

    public function test_a_long_period_goes_by_month_with_its_ends_cut_to_the_period(): void
    {
        $buckets = Periods::buckets(self::gym('Africa/Algiers'), '2026-01-20', '2026-03-25');
        $this->assertSame(
            [['2026-01', '2026-01-19 23:00:00', '2026-01-31 23:00:00'], ['2026-02', '2026-01-31 23:00:00', '2026-02-28 23:00:00'], ['2026-03', '2026-02-28 23:00:00', '2026-03-25 23:00:00']],
            array_map(static fn (array $b): array => [$b['label'], Periods::bound($b['from']), Periods::bound($b['until'])], $buckets)
        );
        $this->assertCount(62, Periods::buckets(self::gym('Africa/Algiers'), '2026-01-01', '2026-03-03'));
    }

    public function test_the_last_months_end_with_the_current_one_across_a_year(): void
    {
        $this->assertSame(['2025-11', '2025-12', '2026-01', '2026-02'], array_column(Periods::lastMonths(self::gym('UTC'), 4, '2026-02-28'), 'label'));
        $this->assertSame(['2026-03'], array_column(Periods::lastMonths(self::gym('UTC'), 1, '2026-03-31'), 'label'));
    }
}

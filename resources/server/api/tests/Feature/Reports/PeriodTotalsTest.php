<?php

namespace Tests\Feature\Reports;

use App\Models\Gym;
use App\Services\Reports\Periods;
use Illuminate\Support\Facades\DB;
use Tests\TestCase;

/**
 * Adding up rows per bucket of the gym's calendar: a row belongs to the
 * bucket whose instants hold it, the bound itself opening the next one.
 */
class PeriodTotalsTest extends TestCase
{
    /** Rows of (at, kind, amount) without a table: a union of literal rows any database reads. */
    private static function rows(array $rows): \Illuminate\Database\Query\Builder
    {
        $union = null;
        foreach ($rows as [$at, $kind, $amount]) {
            $row = DB::query()->selectRaw('? as at, ? as kind, ? as amount', [$at, $kind, $amount]);
            $union = $union === null ? $row : $union->unionAll($row);
        }

        return DB::query()->fromSub($union, 'r')->select(['r.kind', 'r.amount']);
    }

    public function test_rows_are_added_up_per_bucket_and_column_and_the_empty_buckets_left_out(): void
    {
        // Algiers is UTC+1: 2 March starts at 23:00 UTC on the 1st.
        $buckets = Periods::buckets((new Gym())->forceFill(['timezone' => 'Africa/Algiers']), '2026-03-01', '2026-03-04');
        $rows = self::rows([
            ['2026-02-28 22:59:59', 'cash', 1],   // 28 February: before the period
            ['2026-02-28 23:00:00', 'cash', 2],   // 1 March from its first second
            ['2026-03-01 22:59:59', 'card', 4],   // 1 March, last second
            ['2026-03-01 23:00:00', 'cash', 8],   // 2 March
            ['2026-03-01 23:30:00', 'cash', 16],  // 2 March
            ['2026-03-04 23:00:00', 'cash', 32],  // 5 March: after the period
        ]);

        $groups = Periods::totals($rows, 'r.at', $buckets, ['n' => 'count(*)', 'sum' => 'sum(amount)'], ['kind']);

        $this->assertSame(
            [['2026-03-01', 0, 'card', 1, 4], ['2026-03-01', 0, 'cash', 1, 2], ['2026-03-02', 1, 'cash', 2, 24]],
            array_map(static fn (array $g): array => [$g['bucket'], $g['position'], $g['kind'], (int) $g['n'], (int) $g['sum']], $groups)
        );
        // Without columns to group by, an empty bucket still answers nothing.
        $this->assertSame([['2026-03-01', 6], ['2026-03-02', 24]], array_map(
            static fn (array $g): array => [$g['bucket'], (int) $g['sum']],
            Periods::totals($rows, 'r.at', $buckets, ['sum' => 'sum(amount)'])
        ));
        $this->assertSame(['2026-03-01' => 600, '2026-03-02' => 2400, '2026-03-03' => 0, '2026-03-04' => 0], Periods::sumBy($rows, 'r.at', 'amount', $buckets));
    }

    public function test_an_instant_is_placed_in_its_bucket(): void
    {
        // Months of a Paris period across the clock change of 29 March: February ends at 23:00 UTC, March at 22:00.
        $buckets = Periods::buckets((new Gym())->forceFill(['timezone' => 'Europe/Paris']), '2026-01-15', '2026-04-10');
        $cases = [
            'before the period' => ['2026-01-14 22:59:59', null],
            'its first instant' => ['2026-01-14 23:00:00', 0],
            'the last second of February' => ['2026-02-28 22:59:59', 1],
            'the first of March' => ['2026-02-28 23:00:00', 2],
            'the last second of March, in summer time' => ['2026-03-31 21:59:59', 2],
            'April' => ['2026-03-31 22:00:00', 3],
            'the end of the period' => ['2026-04-10 22:00:00', null],
        ];
        foreach ($cases as $name => [$at, $position]) {
            $this->assertSame($position, Periods::position($buckets, $at), $name);
        }
        $this->assertNull(Periods::position([], '2026-01-15 00:00:00'));
    }
}

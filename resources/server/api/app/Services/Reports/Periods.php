<?php

namespace App\Services\Reports;

use App\Models\Gym;
use App\Support\GymClock;
use App\Support\Money;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The one place where the reports turn the gym's calendar into instants:
 *
 * - a period is two calendar dates of the gym's time zone, both included;
 *   range() gives the UTC instants [from, until) it covers, from the gym's
 *   midnight of the first day to the midnight after the last one (clock
 *   changes included: a day is 23 or 25 hours long when they fall in it);
 * - buckets() cuts a period into its gym-local days ("YYYY-MM-DD"), or
 *   into its months ("YYYY-MM") when it is longer than DAY_BUCKETS days,
 *   each with its UTC instants; lastMonths() gives the last N months
 *   including the current one;
 * - sumBy(), grouped() and totals() add up a query per bucket (and per
 *   other columns) in one query, a UNION ALL branch a bucket narrowed to
 *   the bucket's instants by comparing them with its bounds; totalsBy()
 *   adds up a period per distinct values of some columns (valuesOf()), an
 *   index range each, and totalsPerValue() each bucket per distinct values
 *   in one pass. No time zone or date function of the database is
 *   used, so SQLite and PostgreSQL give the same days whatever the
 *   server's zone; position() places one instant read back from the
 *   database in its bucket.
 *
 * Timestamps are stored in UTC ('Y-m-d H:i:s'); the bounds are bound in the
 * same form.
 */
final class Periods
{
    /** The longest period charted day by day; longer ones go by month. */
    public const DAY_BUCKETS = 62;

    /** Branches of one UNION ALL query at most: SQLite takes up to 500 SELECTs in one compound. */
    private const MAX_BRANCHES = 250;

    /** The gym's midnight at the start of a calendar day, as a UTC instant. */
    public static function dayStart(Gym $gym, string $date): Carbon
    {
        return Carbon::createFromFormat('!Y-m-d', $date, GymClock::zone($gym))->utc();
    }

    /**
     * The UTC instants of a period of gym-local days: from the start day's
     * midnight (included) to the midnight after the end day (excluded).
     *
     * @return array{0: Carbon, 1: Carbon}
     */
    public static function range(Gym $gym, string $start, string $end): array
    {
        return [self::dayStart($gym, $start), self::dayStart($gym, GymClock::addDays($end, 1))];
    }

    /**
     * One gym-local day as the UTC texts a query compares with: its midnight
     * (included) and the next midnight (excluded).
     *
     * @return array{string, string}
     */
    public static function dayBounds(Gym $gym, string $date): array
    {
        [$from, $until] = self::range($gym, $date, $date);

        return [self::bound($from), self::bound($until)];
    }

    /** Calendar days from start to end, both included. */
    public static function days(string $start, string $end): int
    {
        return GymClock::daysBetween($start, $end) + 1;
    }

    /**
     * The period cut into gym-local days, or months when it is longer than
     * DAY_BUCKETS days (the first and last months cut to the period).
     *
     * @return list<array{label: string, from: Carbon, until: Carbon}>
     */
    public static function buckets(Gym $gym, string $start, string $end): array
    {
        $buckets = [];
        if (self::days($start, $end) <= self::DAY_BUCKETS) {
            for ($day = $start; $day <= $end; $day = GymClock::addDays($day, 1)) {
                $buckets[] = ['label' => $day, 'from' => self::dayStart($gym, $day), 'until' => self::dayStart($gym, GymClock::addDays($day, 1))];
            }

            return $buckets;
        }
        $month = substr($start, 0, 7);
        while ($month <= substr($end, 0, 7)) {
            $next = self::nextMonth($month);
            $first = max($start, $month . '-01');
            $last = min($end, GymClock::addDays($next . '-01', -1));
            $buckets[] = ['label' => $month, 'from' => self::dayStart($gym, $first), 'until' => self::dayStart($gym, GymClock::addDays($last, 1))];
            $month = $next;
        }

        return $buckets;
    }

    /**
     * The last $count gym-local months, the current one included (whole
     * months: the current one runs to its end), oldest first.
     *
     * @return list<array{label: string, from: Carbon, until: Carbon}>
     */
    public static function lastMonths(Gym $gym, int $count, ?string $today = null): array
    {
        $month = substr($today ?? GymClock::today($gym), 0, 7);
        for ($i = 1; $i < $count; $i++) {
            $month = self::previousMonth($month);
        }
        $buckets = [];
        for ($i = 0; $i < $count; $i++) {
            $next = self::nextMonth($month);
            $buckets[] = ['label' => $month, 'from' => self::dayStart($gym, $month . '-01'), 'until' => self::dayStart($gym, $next . '-01')];
            $month = $next;
        }

        return $buckets;
    }

    /** The first day of the gym's current month. */
    public static function monthStart(Gym $gym, ?string $today = null): string
    {
        return substr($today ?? GymClock::today($gym), 0, 7) . '-01';
    }

    /**
     * The sum in cents of $sum over the rows of $query, per bucket of the
     * instant column $at, every bucket present (0 when no row falls in it).
     * $query is narrowed to the buckets' whole range here.
     *
     * @param list<array{label: string, from: Carbon, until: Carbon}> $buckets
     * @return array<string, int> label => cents, in the buckets' order
     */
    public static function sumBy(Builder $query, string $at, string $sum, array $buckets): array
    {
        $sums = array_fill_keys(array_column($buckets, 'label'), 0);
        foreach (self::grouped($query, $at, $sum, $buckets) as $row) {
            $sums[$row['bucket']] += $row['cents'];
        }

        return $sums;
    }

    /**
     * The rows of $query within the buckets, grouped by bucket and by the
     * columns $by, in one pass: each group's bucket label, the values of
     * $by, its row count and the sum in cents of $sum. Only the groups that
     * hold rows are answered.
     *
     * @param list<array{label: string, from: Carbon, until: Carbon}> $buckets
     * @param list<string> $by plain column names of $query
     * @return list<array<string, mixed>> each with bucket, count, cents and the $by columns
     */
    public static function grouped(Builder $query, string $at, string $sum, array $buckets, array $by = []): array
    {
        $rows = (clone $query)->addSelect(array_merge($by, [DB::raw($sum . ' as amount')]));

        return array_map(static function (array $group) use ($by): array {
            $answer = ['bucket' => $group['bucket'], 'count' => (int) $group['n'], 'cents' => Money::cents((string) $group['total'])];
            foreach ($by as $column) {
                $answer[$column] = $group[$column];
            }

            return $answer;
        }, self::totals($rows, $at, $buckets, ['n' => 'count(*)', 'total' => 'sum(amount)'], $by));
    }

    /**
     * Aggregates of the rows of $query within the buckets, per bucket and
     * per the columns $by. Each group answers its bucket label, its
     * bucket's position in $buckets, the values of $by and each aggregate
     * as the database reads it. Only the groups that hold rows are answered,
     * bucket after bucket.
     *
     * One query: a UNION ALL branch a bucket, each narrowed to its bucket's
     * instants (an index range on $at, compared with the same bounds as
     * position(), so that a row on a bound opens the next bucket) and
     * grouped by $by. Without $by the database adds up each range as it
     * reads it; with $by each branch sorts only its bucket's rows, which
     * costs less than sorting the whole period's at once.
     *
     * @param list<array{label: string, from: Carbon, until: Carbon}> $buckets
     * @param array<string, string> $aggregates name => aggregate SQL over the columns $query selects, e.g. 'sum(amount)'
     * @param list<string> $by columns $query selects
     * @return list<array<string, mixed>> each with bucket, position, the $by columns and the aggregates' names
     */
    public static function totals(Builder $query, string $at, array $buckets, array $aggregates, array $by = []): array
    {
        $branches = [];
        foreach ($buckets as $position => $bucket) {
            $rows = (clone $query)->where($at, '>=', self::bound($bucket['from']))->where($at, '<', self::bound($bucket['until']));
            $branches[] = self::aggregated($rows, $position, $aggregates, $by);
        }

        $answer = [];
        foreach (self::groupsOf($branches) as $row) {
            $position = (int) $row->branch;
            $group = ['bucket' => $buckets[$position]['label'], 'position' => $position];
            foreach (array_merge($by, array_keys($aggregates)) as $column) {
                $group[$column] = $row->{$column};
            }
            $answer[] = $group;
        }
        // Bucket after bucket (a stable sort: each bucket's groups keep the database's order).
        usort($answer, static fn (array $a, array $b): int => $a['position'] <=> $b['position']);

        return $answer;
    }

    /**
     * Aggregates of the rows of $query between two instants, per distinct
     * values of the columns $by, with nothing for the database to sort: the
     * values are found by valuesOf(), then each one's rows are added up by
     * its own branch of one UNION ALL query, an index range of its own when
     * an index leads with $query's equalities, $by and $at. Only the values
     * that hold rows are answered, with their row count as rows_in_group.
     *
     * @param array<string, string> $aggregates name => aggregate SQL over the columns of $query's table
     * @param list<string> $by columns of $query's table
     * @return list<array<string, mixed>> each with the $by columns, rows_in_group and the aggregates' names
     */
    public static function totalsBy(Builder $query, string $at, Carbon $from, Carbon $until, array $aggregates, array $by): array
    {
        $values = self::valuesOf($query, $by);
        $branches = [];
        foreach ($values as $i => $combination) {
            $branch = (clone $query)->where($at, '>=', self::bound($from))->where($at, '<', self::bound($until));
            foreach ($combination as $column => $value) {
                $value === null ? $branch->whereNull($column) : $branch->where($column, $value);
            }
            $branches[] = self::aggregated($branch, $i, $aggregates);
        }

        $answer = [];
        foreach (self::groupsOf($branches) as $row) {
            $group = $values[(int) $row->branch] + ['rows_in_group' => (int) $row->rows_in_group];
            foreach (array_keys($aggregates) as $name) {
                $group[$name] = $row->{$name};
            }
            $answer[] = $group;
        }

        return $answer;
    }

    /**
     * Aggregates of the rows of $query within the buckets, per bucket and
     * per distinct values of the columns $by, read from an index that leads
     * with $query's equalities and $by, then $at. The values are found first
     * by valuesOf(), a look-up of that index a value: a DISTINCT query would
     * read every row the gym ever had unless the database's statistics tell
     * it to skip, which a gym's database need not have.
     * Then, where buckets are long (a week or more on average) and there are
     * at most MAX_BRANCHES of them times the values, each value's rows of
     * each bucket are added up by a branch of one UNION ALL query of their
     * own: an index range added up as it is read, with nothing to sort.
     * Otherwise (many short buckets, or many values) each value's rows of the
     * whole period are one branch, an index range grouped by bucket: a CASE
     * of the buckets' bounds, which sorts only that value's few rows.
     * Answers like totals(): only the groups that hold rows, bucket after
     * bucket, each with bucket, position, the $by columns, rows_in_group and
     * the aggregates' names.
     *
     * @param list<array{label: string, from: Carbon, until: Carbon}> $buckets
     * @param array<string, string> $aggregates name => aggregate SQL over the columns of $query's table
     * @param list<string> $by plain columns of $query's table
     * @return list<array<string, mixed>>
     */
    public static function totalsPerValue(Builder $query, string $at, array $buckets, array $aggregates, array $by): array
    {
        $values = self::valuesOf($query, $by);
        if ($values === [] || $buckets === []) {
            return [];
        }
        $columns = [DB::raw('count(*) as rows_in_group')];
        foreach ($aggregates as $name => $sql) {
            $columns[] = DB::raw($sql . ' as ' . $name);
        }
        $of = static function (Builder $rows, array $combination): Builder {
            foreach ($combination as $column => $value) {
                $value === null ? $rows->whereNull($column) : $rows->where($column, $value);
            }

            return $rows;
        };

        $last = count($buckets) - 1;
        $seconds = $buckets[$last]['until']->getTimestamp() - $buckets[0]['from']->getTimestamp();
        $answer = [];
        if (count($buckets) * count($values) <= self::MAX_BRANCHES && $seconds >= count($buckets) * 7 * 86400) {
            // Added up straight from the table: the rows of a branch are one range, read once.
            $branches = [];
            foreach ($buckets as $position => $bucket) {
                $rows = (clone $query)->where($at, '>=', self::bound($bucket['from']))->where($at, '<', self::bound($bucket['until']));
                foreach ($values as $v => $combination) {
                    $branches[] = $of((clone $rows)->select(array_merge([DB::raw(($position * count($values) + $v) . ' as branch')], $columns)), $combination);
                }
            }
            foreach (self::groupsOf($branches) as $row) {
                $answer[] = [intdiv((int) $row->branch, count($values)), $values[(int) $row->branch % count($values)], $row];
            }
        } else {
            [$case, $bounds] = self::bucketOf(DB::connection()->getQueryGrammar()->wrap($at), $buckets, 0, $last);
            $rows = (clone $query)->where($at, '>=', self::bound($buckets[0]['from']))->where($at, '<', self::bound($buckets[$last]['until']));
            foreach (array_chunk($values, self::MAX_BRANCHES, true) as $some) {
                $branches = [];
                foreach ($some as $v => $combination) {
                    $branches[] = $of((clone $rows)->select(array_merge([DB::raw($v . ' as branch'), DB::raw("$case as bucket_position")], $columns))
                        ->addBinding($bounds, 'select')->groupBy('bucket_position'), $combination);
                }
                foreach (self::groupsOf($branches) as $row) {
                    $answer[] = [(int) $row->bucket_position, $values[(int) $row->branch], $row];
                }
            }
            usort($answer, static fn (array $a, array $b): int => $a[0] <=> $b[0]);
        }

        return array_map(static function (array $found) use ($buckets, $aggregates): array {
            [$position, $combination, $row] = $found;
            $group = ['bucket' => $buckets[$position]['label'], 'position' => $position] + $combination + ['rows_in_group' => (int) $row->rows_in_group];
            foreach (array_keys($aggregates) as $name) {
                $group[$name] = $row->{$name};
            }

            return $group;
        }, $answer);
    }

    /**
     * SQL of the position among $buckets[$low..$high] of the instant $at
     * (a row within them: the first bucket whose end is after it), with its
     * bindings: CASEs that halve the buckets, a few comparisons a row.
     *
     * @param list<array{label: string, from: Carbon, until: Carbon}> $buckets
     * @return array{string, list<string>}
     */
    private static function bucketOf(string $at, array $buckets, int $low, int $high): array
    {
        if ($low === $high) {
            return [(string) $low, []];
        }
        $middle = intdiv($low + $high, 2);
        [$before, $early] = self::bucketOf($at, $buckets, $low, $middle);
        [$after, $late] = self::bucketOf($at, $buckets, $middle + 1, $high);

        return ["(case when $at < ? then $before else $after end)", array_merge([self::bound($buckets[$middle]['until'])], $early, $late)];
    }

    /**
     * The rows of one UNION ALL query of $branches (each from aggregated()),
     * without the row an aggregate with no GROUP BY answers for a branch that
     * holds no rows; none when there are no branches.
     *
     * @param list<Builder> $branches
     * @return list<object>
     */
    private static function groupsOf(array $branches): array
    {
        if ($branches === []) {
            return [];
        }
        $union = array_shift($branches);
        foreach ($branches as $branch) {
            $union->unionAll($branch);
        }

        return array_values(array_filter($union->get()->all(), static fn (object $row): bool => (int) $row->rows_in_group !== 0));
    }

    /**
     * The distinct values of the columns $by among the rows of $query (in
     * the order of the database, NULL first), found by skipping along an
     * index that leads with $query's equalities and $by: one look-up of the
     * next larger value a value, rather than a pass over the rows.
     *
     * @param list<string> $by
     * @return list<array<string, mixed>> column => value
     */
    public static function valuesOf(Builder $query, array $by): array
    {
        if ($by === []) {
            return [[]];
        }
        $column = array_shift($by);
        $values = (clone $query)->whereNull($column)->exists() ? [null] : [];
        $last = null;
        while (true) {
            $next = (clone $query)->whereNotNull($column);
            if ($last !== null) {
                $next->where($column, '>', $last);
            }
            // The first value in order rather than min(): PostgreSQL has no min() of a uuid.
            $last = $next->select([$column])->orderBy($column)->limit(1)->value($column);
            if ($last === null) {
                break;
            }
            $values[] = $last;
        }

        $answer = [];
        foreach ($values as $value) {
            $narrowed = $value === null ? (clone $query)->whereNull($column) : (clone $query)->where($column, $value);
            foreach (self::valuesOf($narrowed, $by) as $rest) {
                $answer[] = [$column => $value] + $rest;
            }
        }

        return $answer;
    }

    /**
     * One branch of a UNION ALL of aggregates: $rows added up (per the
     * columns $by, if any), with its number (a literal) and its row count.
     *
     * @param array<string, string> $aggregates
     * @param list<string> $by
     */
    private static function aggregated(Builder $rows, int $branch, array $aggregates, array $by = []): Builder
    {
        $columns = array_merge([DB::raw($branch . ' as branch'), DB::raw('count(*) as rows_in_group')], $by);
        foreach ($aggregates as $name => $sql) {
            $columns[] = DB::raw($sql . ' as ' . $name);
        }
        $aggregate = DB::query()->fromSub($rows, 'b')->select($columns);
        if ($by !== []) {
            $aggregate->groupBy($by);
            foreach ($by as $column) {
                $aggregate->orderBy($column);
            }
        }

        return $aggregate;
    }

    /**
     * The position in $buckets of an instant as the timestamp columns hold
     * it ('Y-m-d H:i:s', UTC), null outside them: for the few rows that are
     * read one by one rather than added up by the database.
     *
     * @param list<array{label: string, from: Carbon, until: Carbon}> $buckets
     */
    public static function position(array $buckets, string $at): ?int
    {
        if ($buckets === [] || $at < self::bound($buckets[0]['from'])) {
            return null;
        }
        $low = 0;
        $high = count($buckets) - 1;
        if ($at >= self::bound($buckets[$high]['until'])) {
            return null;
        }
        while ($low < $high) {
            $middle = intdiv($low + $high, 2);
            if ($at < self::bound($buckets[$middle]['until'])) {
                $high = $middle;
            } else {
                $low = $middle + 1;
            }
        }

        return $low;
    }

    /** An instant as the timestamp columns hold it. */
    public static function bound(Carbon $at): string
    {
        return $at->copy()->utc()->format('Y-m-d H:i:s');
    }

    private static function nextMonth(string $month): string
    {
        return Carbon::createFromFormat('!Y-m-d', $month . '-01', 'UTC')->addMonthNoOverflow()->format('Y-m');
    }

    private static function previousMonth(string $month): string
    {
        return Carbon::createFromFormat('!Y-m-d', $month . '-01', 'UTC')->subMonthNoOverflow()->format('Y-m');
    }
}

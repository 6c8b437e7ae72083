<?php

namespace App\Services\Reports;

use App\Models\Gym;
use App\Models\Membership;
use App\Models\Payment;
use App\Services\Members\ActiveMemberships;
use App\Services\Members\MembershipSummary;
use App\Services\Shop\CashDrawer;
use App\Support\GymClock;
use App\Support\Money;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Facades\DB;

/**
 * The gym's money over a period of gym-local days (App\Services\Reports\Periods):
 *
 * - money_in: the payments received in the period (paid_at in it) that
 *   still stand (status succeeded), with their count, by source and by
 *   method, and per day (per month beyond Periods::DAY_BUCKETS days) in
 *   `chart`. A payment refunded later leaves money_in, whenever it was
 *   received;
 * - refunded: money given back in the period: the payments refunded then
 *   (refunded_at in it) and the shop refunds' money handed back
 *   (shop_refunds.amount, created in it); refunds_count counts both;
 * - debts: what the unsettled debts still hold today (amount - paid_amount)
 *   and how many members owe something, members in the bin left out as in
 *   the members list, whatever the period;
 * - subscriptions: the memberships sold in the period (created in it),
 *   their value (the sum of their prices), how many of them were canceled
 *   since, and by plan (plan_id null for a custom one); with, today, the
 *   memberships active (App\Services\Members\ActiveMemberships) and those of
 *   them ending within MembershipSummary::EXPIRING_DAYS days.
 *
 * Every figure is an aggregate of the database over the report indexes,
 * each period's rows read once as index ranges (Periods), a number of
 * queries that does not grow with the gym's size.
 */
final class Finances
{
    /** @return array<string, mixed> */
    public function summary(Gym $gym, string $start, string $end): array
    {
        [$from, $until] = Periods::range($gym, $start, $end);

        // The chart per bucket, the sources and methods per pair of them. Charted by month, one pass over the
        // period's payments gives both: each month's rows of a pair are an index range added up as it is read.
        // Charted by day, the many short ranges cost more than reading the period twice: the chart's days,
        // then each pair's rows, both added up as they are read.
        $buckets = Periods::buckets($gym, $start, $end);
        if (Periods::days($start, $end) > Periods::DAY_BUCKETS) {
            $chart = array_fill_keys(array_column($buckets, 'label'), 0);
            $groups = Periods::totalsPerValue(self::moneyIn($gym), 'paid_at', $buckets, ['total' => 'sum(amount)'], ['source', 'payment_method']);
            foreach ($groups as $g) {
                $chart[$g['bucket']] += Money::cents((string) $g['total']);
            }
        } else {
            $chart = Periods::sumBy(self::moneyIn($gym), 'paid_at', 'amount', $buckets);
            $groups = Periods::totalsBy(self::moneyIn($gym)->select(['amount']), 'paid_at', $from, $until, ['total' => 'sum(amount)'], ['source', 'payment_method']);
        }
        $sources = [];
        $methods = [];
        foreach ($groups as $g) {
            $cents = Money::cents((string) $g['total']);
            $count = $g['rows_in_group'];
            $source = (string) $g['source'];
            $sources[$source] = ['cents' => ($sources[$source]['cents'] ?? 0) + $cents, 'count' => ($sources[$source]['count'] ?? 0) + $count];
            $method = $g['payment_method'] === null ? '' : (string) $g['payment_method'];
            $methods[$method] = ['cents' => ($methods[$method]['cents'] ?? 0) + $cents, 'count' => ($methods[$method]['count'] ?? 0) + $count];
        }

        $bySource = [];
        foreach ($sources as $source => $s) {
            $bySource[] = ['source' => (string) $source] + $s;
        }
        $rank = array_flip(CashDrawer::SOURCES);
        usort($bySource, static fn (array $a, array $b): int => ($rank[$a['source']] ?? PHP_INT_MAX) <=> ($rank[$b['source']] ?? PHP_INT_MAX) ?: strcmp($a['source'], $b['source']));

        $byMethod = [];
        foreach ($methods as $method => $m) {
            $byMethod[] = ['method' => $method === '' ? null : (string) $method] + $m;
        }
        usort($byMethod, static fn (array $a, array $b): int => $b['cents'] <=> $a['cents'] ?: strcmp((string) $a['method'], (string) $b['method']));

        $refunds = DB::table('payments')->where('gym_id', $gym->id)->where('status', Payment::REFUNDED)
            ->where('refunded_at', '>=', Periods::bound($from))->where('refunded_at', '<', Periods::bound($until))
            ->first([DB::raw('count(*) as n'), DB::raw('coalesce(sum(amount), 0) as total')]);
        $shopRefunds = DB::table('shop_refunds')->where('gym_id', $gym->id)
            ->where('created_at', '>=', Periods::bound($from))->where('created_at', '<', Periods::bound($until))
            ->first([DB::raw('count(*) as n'), DB::raw('coalesce(sum(amount), 0) as total')]);

        $moneyIn = array_sum(array_column($bySource, 'cents'));

        return [
            'money_in' => Money::value($moneyIn),
            'payments_count' => array_sum(array_column($bySource, 'count')),
            'by_source' => array_map(static fn (array $s): array => ['source' => $s['source'], 'amount' => Money::value($s['cents']), 'count' => $s['count']], $bySource),
            'by_method' => array_map(static fn (array $m): array => ['method' => $m['method'], 'amount' => Money::value($m['cents']), 'count' => $m['count']], $byMethod),
            'refunded' => Money::value(Money::cents((string) $refunds->total) + Money::cents((string) $shopRefunds->total)),
            'refunds_count' => (int) $refunds->n + (int) $shopRefunds->n,
            'debts' => self::debts($gym),
            'subscriptions' => self::subscriptions($gym, $from, $until),
            'chart' => array_map(static fn (string|int $period, int $cents): array => ['period' => (string) $period, 'amount' => Money::value($cents)], array_keys($chart), $chart),
        ];
    }

    /** The payments that count as money received: those that still stand. */
    public static function moneyIn(Gym $gym): Builder
    {
        return DB::table('payments')->where('gym_id', $gym->id)->where('status', Payment::SUCCEEDED);
    }

    /** The ids of the gym's members in the bin (few: the bin empties itself). */
    public static function binned(Gym $gym): Builder
    {
        return DB::table('gym_members')->select('id')->where('gym_id', $gym->id)->whereNotNull('deleted_at');
    }

    /** @return array{outstanding: int|float, debtors: int} */
    private static function debts(Gym $gym): array
    {
        $owing = DB::table('debts as d')
            ->where('d.gym_id', $gym->id)->whereNull('d.settled_at')->whereNotIn('d.gym_member_id', self::binned($gym))
            ->groupBy('d.gym_member_id')
            // Above half a cent, as a literal: sums of decimals may leave a rounding trace.
            ->havingRaw('sum(d.amount - d.paid_amount) > 0.005')
            ->select(['d.gym_member_id', DB::raw('sum(d.amount - d.paid_amount) as owed')]);
        $row = DB::query()->fromSub($owing, 'o')->first([DB::raw('count(*) as n'), DB::raw('coalesce(sum(owed), 0) as total')]);

        return ['outstanding' => Money::value(Money::cents((string) round((float) $row->total, 2))), 'debtors' => (int) $row->n];
    }

    /** @return array<string, mixed> */
    private static function subscriptions(Gym $gym, \DateTimeInterface $from, \DateTimeInterface $until): array
    {
        // Per plan (the custom ones under null), each plan's memberships an index range of their own; the totals are their sums.
        $groups = Periods::totalsBy(DB::table('memberships')->where('gym_id', $gym->id)->select(['price', 'status']), 'created_at', $from, $until, [
            'total' => 'sum(price)',
            'canceled' => "sum(case when status = '" . Membership::CANCELED . "' then 1 else 0 end)",
        ], ['plan_id']);
        $names = DB::table('plans')->where('gym_id', $gym->id)->whereIn('id', array_filter(array_column($groups, 'plan_id'), static fn ($id): bool => $id !== null))->pluck('name', 'id')->all();
        $plans = array_map(static fn (array $g): array => [
            'plan_id' => $g['plan_id'],
            'name' => $g['plan_id'] === null ? null : ($names[$g['plan_id']] ?? null),
            'count' => $g['rows_in_group'],
            'cents' => Money::cents((string) $g['total']),
            'canceled' => (int) $g['canceled'],
        ], $groups);
        // Most sold first, then of the largest value, then by name (a plan without one first).
        usort($plans, static fn (array $a, array $b): int => $b['count'] <=> $a['count'] ?: $b['cents'] <=> $a['cents']
            ?: ($a['name'] !== null) <=> ($b['name'] !== null) ?: strcmp((string) $a['name'], (string) $b['name']));

        $today = GymClock::today($gym);
        $soon = GymClock::addDays($today, MembershipSummary::EXPIRING_DAYS);
        $current = ActiveMemberships::on(DB::table('memberships as ms')->where('ms.gym_id', $gym->id), $today, 'ms.')
            ->whereNotIn('ms.gym_member_id', self::binned($gym))
            ->selectRaw('count(*) as n, coalesce(sum(case when ms.end_date <= ? then 1 else 0 end), 0) as expiring', [$soon])
            ->first();

        return [
            'sold' => array_sum(array_column($plans, 'count')),
            'value' => Money::value(array_sum(array_column($plans, 'cents'))),
            'canceled' => array_sum(array_column($plans, 'canceled')),
            'active' => (int) $current->n,
            'expiring' => (int) $current->expiring,
            'by_plan' => array_map(static fn (array $p): array => [
                'plan_id' => $p['plan_id'],
                'name' => $p['name'],
                'count' => $p['count'],
                'amount' => Money::value($p['cents']),
            ], $plans),
        ];
    }
}

<?php

namespace App\Services\Shop;

use App\Models\Gym;
use App\Models\ShopOrder;
use App\Services\Reports\Periods;
use App\Support\GymClock;
use App\Support\Money;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The shop report of a period (calendar days of the gym, both included):
 * - sales: the orders completed in the period. revenue = Σ their totals −
 *   Σ the value of their refunds (whenever given back); count; items =
 *   pieces left after returns, a weighed line counting 1; discounts;
 *   refunds = Σ the value of the refunds given back during the period (of
 *   any sale); average = revenue ÷ count;
 * - profit only over the lines that had a cost at the sale: what is left of
 *   the line after returns, its share of the order's discount taken off
 *   (× total ÷ subtotal), minus cost × quantity (÷ 1000 for grams).
 *   margin = profit ÷ the revenue of those lines × 100, rounded; null when
 *   no line had a cost. revenue_without_cost: the revenue of the others;
 * - chart: one entry a day ("YYYY-MM-DD"), or a month ("YYYY-MM") when the
 *   period is longer than 62 days, empty ones included;
 * - by_staff, by_method (amount = paid − money handed back), top_products
 *   (10 best by revenue);
 * - stock today, the period's deliveries and its losses (damaged, expired
 *   or lost goods valued at today's cost).
 *
 * The period is cut by Periods (gym-local days, or months beyond
 * Periods::DAY_BUCKETS days). The orders are added up per bucket and per
 * seller and method in one pass, and the sold lines, read without their
 * orders, per bucket and product in another (Periods::totalsPerValue()).
 * The chart, the totals, the sellers, the methods, the best sellers and
 * the products that sold nothing are added up here from those few
 * groups.
 */
final class ShopReport
{
    public const LIST_SIZE = 20;

    public const LOSSES = ['damaged', 'expired', 'lost'];

    /** @return array<string, mixed> */
    public function of(Gym $gym, string $start, string $end): array
    {
        [$from, $to] = Periods::range($gym, $start, $end);
        $buckets = Periods::buckets($gym, $start, $end);

        $orders = $this->orderGroups($gym, $from, $to, $buckets);
        $lines = $this->lineGroups($gym, $buckets);

        $chart = array_map(static fn (array $b): array => ['date' => $b['label'], 'revenue' => 0, 'profit' => 0, 'sales' => 0], $buckets);
        $revenue = $count = $discounts = 0;
        foreach ($orders['by_bucket'] as $position => $o) {
            $revenue += $o['revenue'];
            $count += $o['n'];
            $discounts += $o['discount'];
            $chart[$position]['revenue'] = Money::value($o['revenue']);
            $chart[$position]['sales'] = $o['n'];
        }
        // The lines' figures are fractions of cents: each bucket's sum is rounded, the period's is the sum of those.
        $profit = $withCost = $withoutCost = $costLines = $items = 0;
        foreach ($lines['by_bucket'] as $position => $i) {
            $bucketProfit = Money::cents($i['profit']);
            $profit += $bucketProfit;
            $withCost += Money::cents($i['with_cost']);
            $withoutCost += Money::cents($i['without_cost']);
            $costLines += $i['cost_lines'];
            $items += $i['items'];
            $chart[$position]['profit'] = Money::value($bucketProfit);
        }

        $refunds = DB::table('shop_refunds')->where('gym_id', $gym->id)
            ->where('created_at', '>=', Periods::bound($from))->where('created_at', '<', Periods::bound($to))->sum('value');

        return [
            'sales' => [
                'revenue' => Money::value($revenue),
                'count' => $count,
                'profit' => Money::value($profit),
                'margin' => $costLines > 0 && $withCost > 0 ? (int) round($profit * 100 / $withCost) : null,
                'average' => Money::value($count > 0 ? (int) round($revenue / $count) : 0),
                'items' => $items,
                'discounts' => Money::value($discounts),
                'refunds' => Money::value(Money::cents((float) $refunds)),
                'revenue_without_cost' => Money::value($withoutCost),
            ],
            'chart' => array_values($chart),
            'by_staff' => $orders['by_staff'],
            'by_method' => $orders['by_method'],
            'top_products' => $lines['top_products'],
            'stock' => $this->stock($gym, $lines['sold']),
            'purchases' => $this->purchases($gym, $from, $to),
            'losses' => $this->losses($gym, $from, $to),
        ];
    }

    /** The gym's completed orders, as "o" (narrowed to a period by the caller). */
    private static function completed(Gym $gym): Builder
    {
        return DB::table('shop_orders as o')->where('o.gym_id', $gym->id)->where('o.status', ShopOrder::COMPLETED);
    }

    /**
     * The completed orders added up per bucket and per seller and method
     * (a handful of pairs) in one pass (Periods::totalsPerValue(), each
     * group an index range of the report index), then here per bucket (in
     * cents: n, revenue, discount), per seller and per method.
     *
     * @param  list<array{label: string, from: Carbon, until: Carbon}>  $buckets
     * @return array{by_bucket: array<int, array{n: int, revenue: int, discount: int}>, by_staff: list<array<string, mixed>>, by_method: list<array<string, mixed>>}
     */
    private function orderGroups(Gym $gym, Carbon $from, Carbon $to, array $buckets): array
    {
        $groups = Periods::totalsPerValue(
            DB::table('shop_orders')->where('gym_id', $gym->id)->where('status', ShopOrder::COMPLETED),
            'completed_at',
            $buckets,
            ['total' => 'SUM(total)', 'paid' => 'SUM(amount_paid)', 'discount' => 'SUM(discount)'],
            ['recorded_by', 'payment_method']
        );

        // What was given back for these orders (whenever): the few refunded orders are read one by one and
        // put in their bucket, and with their seller and method, here, rather than every order joined to the refunds.
        $refunded = [];
        $sellerRefunded = [];
        $methodHandedBack = [];
        $given = self::completed($gym)->join('shop_refunds as r', 'r.shop_order_id', '=', 'o.id')->where('r.gym_id', $gym->id)
            ->where('o.completed_at', '>=', Periods::bound($from))->where('o.completed_at', '<', Periods::bound($to))
            ->groupBy('o.id', 'o.completed_at', 'o.recorded_by', 'o.payment_method')
            ->get(['o.completed_at', 'o.recorded_by', 'o.payment_method', DB::raw('SUM(r.value) as refunded'), DB::raw('SUM(r.amount) as handed_back')]);
        foreach ($given as $order) {
            $position = Periods::position($buckets, (string) $order->completed_at);
            $refunded[$position] = ($refunded[$position] ?? 0) + Money::cents($order->refunded);
            $seller = self::sellerKey($order->recorded_by);
            $sellerRefunded[$seller] = ($sellerRefunded[$seller] ?? 0) + Money::cents($order->refunded);
            $method = self::methodKey($order->payment_method);
            $methodHandedBack[$method] = ($methodHandedBack[$method] ?? 0) + Money::cents($order->handed_back);
        }

        $byBucket = [];
        $staff = [];
        $methods = [];
        foreach ($groups as $g) {
            $n = $g['rows_in_group'];
            $total = Money::cents($g['total']);
            $bucket = &$byBucket[$g['position']];
            $bucket ??= ['n' => 0, 'revenue' => -($refunded[$g['position']] ?? 0), 'discount' => 0];
            $bucket['n'] += $n;
            $bucket['revenue'] += $total;
            $bucket['discount'] += Money::cents($g['discount']);
            unset($bucket);

            $by = $g['recorded_by'] === null ? null : (int) $g['recorded_by'];
            $seller = &$staff[self::sellerKey($by)];
            $seller ??= ['id' => $by, 'sales' => 0, 'revenue' => 0];
            $seller['sales'] += $n;
            $seller['revenue'] += $total;
            unset($seller);

            $method = &$methods[self::methodKey($g['payment_method'])];
            $method ??= ['method' => $g['payment_method'], 'amount' => 0, 'count' => 0];
            $method['amount'] += Money::cents($g['paid']);
            $method['count'] += $n;
            unset($method);
        }
        foreach ($staff as $key => &$seller) {
            $seller['revenue'] -= $sellerRefunded[$key] ?? 0;
        }
        unset($seller);
        foreach ($methods as $key => &$method) {
            $method['amount'] -= $methodHandedBack[$key] ?? 0;
        }
        unset($method);

        // Equal figures keep the order of the seller's id, then of the method's name (the unknown ones first).
        $names = DB::table('users')->whereIn('id', array_filter(array_column($staff, 'id')))->pluck('name', 'id')->all();
        usort($staff, static fn (array $a, array $b): int => [$a['id'] !== null, $a['id']] <=> [$b['id'] !== null, $b['id']]);
        usort($methods, static fn (array $a, array $b): int => $a['method'] === null || $b['method'] === null
            ? ($a['method'] !== null) <=> ($b['method'] !== null) : strcmp($a['method'], $b['method']));

        return [
            'by_bucket' => $byBucket,
            'by_staff' => collect($staff)->map(static fn (array $s): array => ['name' => $s['id'] === null ? null : ($names[$s['id']] ?? null), 'sales' => $s['sales'], 'revenue' => Money::value($s['revenue'])])
                ->sortByDesc('revenue')->values()->all(),
            'by_method' => collect($methods)->map(static fn (array $m): array => ['method' => $m['method'], 'amount' => Money::value($m['amount']), 'count' => $m['count']])
                ->sortByDesc('amount')->values()->all(),
        ];
    }

    private static function sellerKey(mixed $recordedBy): string
    {
        return $recordedBy === null ? 'none' : 'u' . (int) $recordedBy;
    }

    private static function methodKey(?string $method): string
    {
        return $method === null ? 'none' : 'm' . $method;
    }

    /**
     * The sold lines grouped by bucket and by product, unit and name as
     * sold, in one pass over the lines alone: each line holds its order's
     * completion instant and discount share (OrderLines), and the report
     * index leads with the gym, those columns and that instant, so that
     * each group is one range of it (Periods::totalsPerValue()). What is
     * left of a line after returns (net) gives its pieces, its revenue after
     * the order's discount and its cost (none without a cost at the sale).
     * The groups are added up here per bucket (the chart and the totals)
     * and per product (the best sellers, and which products sold at all).
     *
     * @param  list<array{label: string, from: Carbon, until: Carbon}>  $buckets
     * @return array{by_bucket: array<int, array<string, int|float>>, top_products: list<array<string, mixed>>, sold: array<string, true>}
     */
    private function lineGroups(Gym $gym, array $buckets): array
    {
        $net = '(quantity - refunded_quantity)';
        $revenue = "(total * 1.0) * $net / quantity * order_share";
        $groups = Periods::totalsPerValue(DB::table('shop_order_items')->where('gym_id', $gym->id), 'completed_at', $buckets, [
            'quantity' => "SUM($net)",
            'items' => "SUM(CASE WHEN unit = 'kg' THEN (CASE WHEN $net > 0 THEN 1 ELSE 0 END) ELSE $net END)",
            'with_cost' => "SUM(CASE WHEN cost_price IS NULL THEN 0 ELSE $revenue END)",
            'without_cost' => "SUM(CASE WHEN cost_price IS NULL THEN $revenue ELSE 0 END)",
            'cost' => "SUM((cost_price * 1.0) * $net / (CASE WHEN unit = 'kg' THEN 1000.0 ELSE 1.0 END))",
            'cost_lines' => 'COUNT(cost_price)',
        ], ['product_id', 'unit', 'name']);

        $byBucket = [];
        $products = [];
        $sold = [];
        foreach ($groups as $g) {
            $withCost = (float) $g['with_cost'];
            $withoutCost = (float) $g['without_cost'];
            $costLines = (int) $g['cost_lines'];
            // Profit is what the lines with a cost bring over it.
            $profit = $costLines > 0 ? $withCost - (float) $g['cost'] : 0.0;

            $bucket = &$byBucket[$g['position']];
            $bucket ??= ['items' => 0, 'profit' => 0.0, 'with_cost' => 0.0, 'without_cost' => 0.0, 'cost_lines' => 0];
            $bucket['items'] += (int) $g['items'];
            $bucket['profit'] += $profit;
            $bucket['with_cost'] += $withCost;
            $bucket['without_cost'] += $withoutCost;
            $bucket['cost_lines'] += $costLines;
            unset($bucket);

            if ($g['product_id'] !== null) {
                $sold[$g['product_id']] = true;
            }
            $product = &$products[($g['product_id'] ?? '') . "\n" . $g['unit']];
            $product ??= ['product_id' => $g['product_id'], 'name' => $g['name'], 'quantity' => 0, 'unit' => $g['unit'], 'revenue' => 0.0, 'profit' => 0.0, 'cost_known' => true];
            if (strcmp($g['name'], $product['name']) > 0) {
                $product['name'] = $g['name'];
            }
            $product['quantity'] += (int) $g['quantity'];
            $product['revenue'] += $withCost + $withoutCost;
            $product['profit'] += $profit;
            $product['cost_known'] = $product['cost_known'] && $costLines === $g['rows_in_group'];
            unset($product);
        }

        $top = array_map(static fn (array $p): array => ['revenue' => Money::cents($p['revenue']), 'profit' => Money::cents($p['profit'])] + $p, array_values($products));
        usort($top, static fn (array $a, array $b): int => $b['revenue'] <=> $a['revenue'] ?: strcmp($a['name'], $b['name']));

        return [
            'by_bucket' => $byBucket,
            'top_products' => array_map(static fn (array $p): array => [
                'product_id' => $p['product_id'],
                'name' => $p['name'],
                'quantity' => $p['quantity'],
                'unit' => $p['unit'],
                'revenue' => Money::value($p['revenue']),
                'profit' => Money::value($p['profit']),
                'cost_known' => $p['cost_known'],
            ], array_slice($top, 0, 10)),
            'sold' => $sold,
        ];
    }

    /** The counted products of the gym (not deleted). */
    private static function tracked(Gym $gym): Builder
    {
        return DB::table('products as p')->where('p.gym_id', $gym->id)->whereNull('p.deleted_at')->whereNotNull('p.stock');
    }

    /**
     * @param  array<string, true>  $sold  the products sold in the period
     * @return array<string, mixed>
     */
    private function stock(Gym $gym, array $sold): array
    {
        $per = "(CASE WHEN p.unit = 'kg' THEN 1000.0 ELSE 1.0 END)";
        $valueAtCost = "(p.cost_price * 1.0) * p.stock / $per";
        $totals = self::tracked($gym)->where('p.stock', '>', 0)->first([
            DB::raw("SUM(CASE WHEN p.cost_price IS NULL THEN 0 ELSE $valueAtCost END) as at_cost"),
            DB::raw("SUM((p.price * 1.0) * p.stock / $per) as at_price"),
            DB::raw("SUM(CASE WHEN p.unit = 'kg' THEN 0 ELSE p.stock END) as units"),
            DB::raw("SUM(CASE WHEN p.unit = 'kg' THEN p.stock ELSE 0 END) as grams"),
            DB::raw('SUM(CASE WHEN p.cost_price IS NULL THEN 1 ELSE 0 END) as without_cost'),
        ]);

        $row = static fn (object $p): array => ['id' => $p->id, 'name' => $p->name, 'stock' => (int) $p->stock, 'unit' => $p->unit];

        $low = self::tracked($gym)->where('p.is_active', true)->whereNotNull('p.low_stock_at')->whereColumn('p.stock', '<=', 'p.low_stock_at')
            ->orderBy('p.stock')->orderBy('p.name')->limit(self::LIST_SIZE)->get(['p.id', 'p.name', 'p.stock', 'p.unit'])
            ->map($row)->values()->all();

        // expires_on may be held as "YYYY-MM-DD" or with a time: "before the next day" reads both alike.
        $until = GymClock::addDays(GymClock::today($gym), 31);
        $expiring = self::tracked($gym)->where('p.stock', '>', 0)->whereNotNull('p.expires_on')->where('p.expires_on', '<', $until)
            ->orderBy('p.expires_on')->orderBy('p.name')->limit(self::LIST_SIZE)->get(['p.id', 'p.name', 'p.stock', 'p.unit', 'p.expires_on'])
            ->map(static fn (object $p): array => $row($p) + ['expires_on' => substr((string) $p->expires_on, 0, 10)])->values()->all();

        // The products in stock that sold nothing in the period, of the largest value at cost first:
        // the catalog's counted products are read once and the ones of the period's lines left out.
        $slow = self::tracked($gym)->where('p.stock', '>', 0)
            ->select(['p.id', 'p.name', 'p.stock', 'p.unit'])
            ->selectRaw("CASE WHEN p.cost_price IS NULL THEN NULL ELSE $valueAtCost END as value")
            ->get()
            ->reject(static fn (object $p): bool => isset($sold[$p->id]))
            ->sort(static fn (object $a, object $b): int => (float) ($b->value ?? 0) <=> (float) ($a->value ?? 0) ?: strcmp($a->name, $b->name))
            ->take(self::LIST_SIZE)
            ->map(static fn (object $p): array => $row($p) + ['value' => $p->value === null ? null : Money::value(Money::cents((float) $p->value))])->values()->all();

        return [
            'value_at_cost' => Money::value(Money::cents((float) ($totals->at_cost ?? 0))),
            'value_at_price' => Money::value(Money::cents((float) ($totals->at_price ?? 0))),
            'units' => (int) ($totals->units ?? 0),
            'grams' => (int) ($totals->grams ?? 0),
            'without_cost' => (int) ($totals->without_cost ?? 0),
            'low' => $low,
            'expiring' => $expiring,
            'slow' => $slow,
        ];
    }

    /** @return array{total: int|float, count: int} */
    private function purchases(Gym $gym, Carbon $from, Carbon $to): array
    {
        $row = DB::table('purchases')->where('gym_id', $gym->id)->where('received_at', '>=', $from)->where('received_at', '<', $to)
            ->first([DB::raw('COUNT(*) as n'), DB::raw('SUM(total) as total')]);

        return ['total' => Money::value(Money::cents((float) ($row->total ?? 0))), 'count' => (int) $row->n];
    }

    /** @return array{value: int|float, items: int} */
    private function losses(Gym $gym, Carbon $from, Carbon $to): array
    {
        $change = DB::connection()->getQueryGrammar()->wrap('m.change');
        $row = DB::table('stock_movements as m')->where('m.gym_id', $gym->id)->whereIn('m.reason', self::LOSSES)
            ->where('m.created_at', '>=', $from)->where('m.created_at', '<', $to)
            ->join('products as p', 'p.id', '=', 'm.product_id')
            ->first([
                DB::raw("SUM(CASE WHEN p.cost_price IS NULL THEN 0 ELSE (p.cost_price * 1.0) * ABS($change) / (CASE WHEN p.unit = 'kg' THEN 1000.0 ELSE 1.0 END) END) as value"),
                DB::raw("SUM(CASE WHEN p.unit = 'kg' THEN 1 ELSE ABS($change) END) as items"),
            ]);

        return ['value' => Money::value(Money::cents((float) ($row->value ?? 0))), 'items' => (int) ($row->items ?? 0)];
    }
}

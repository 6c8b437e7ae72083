<?php

namespace Tests\Feature\Shop;

use App\Models\Product;
use App\Models\ShopOrder;
use App\Services\Shop\Deliveries;
use App\Services\Shop\ShopSale;
use App\Services\Shop\StockLedger;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * The shop report of March 2026 in a gym four hours ahead of UTC
 * (Asia/Dubai), on one fixture whose every figure is worked out by hand.
 */
class ShopReportTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private int $ownerId;

    private Product $whey;

    private Product $bar;

    private Product $nuts;

    private Product $gloves;

    protected function setUp(): void
    {
        parent::setUp();
        $this->ownerId = $this->openGymAsOwner(['name' => 'Samir'])->id;
        $this->gym->forceFill(['timezone' => 'Asia/Dubai'])->save();
        $this->withHeader('Accept-Language', 'en');

        $this->whey = Product::factory()->gym($this->gym)->create(['name' => 'Whey', 'price' => 3000, 'cost_price' => 2000, 'stock' => 20, 'low_stock_at' => 5, 'expires_on' => '2026-06-01']);
        $this->bar = Product::factory()->gym($this->gym)->create(['name' => 'Bar', 'price' => 200, 'cost_price' => null, 'stock' => 50, 'low_stock_at' => 50, 'expires_on' => '2026-05-03']);
        $this->nuts = Product::factory()->gym($this->gym)->weighed(5000)->create(['name' => 'Nuts', 'price' => 2000, 'cost_price' => 1200, 'expires_on' => '2026-05-02']);
        $this->gloves = Product::factory()->gym($this->gym)->create(['name' => 'Gloves', 'price' => 1500, 'cost_price' => 1000, 'stock' => 3, 'low_stock_at' => 5, 'expires_on' => '2026-04-20']);
        Product::factory()->gym($this->gym)->untracked()->create(['name' => 'Shaker', 'price' => 500, 'cost_price' => 300]);
    }

    private function sell(string $at, array $items, string $method = 'cash', int $discount = 0, ?int $by = -1): ShopOrder
    {
        return app(ShopSale::class)->sell($this->gym, ['items' => $items, 'discount' => $discount, 'payment_method' => $method], $by === -1 ? $this->ownerId : $by, true, Carbon::parse($at, 'UTC'));
    }

    protected function fixture(): void
    {
        // 00:30 on 1 March in Dubai: in the period.
        $this->sell('2026-02-28 20:30:00', [['product_id' => $this->whey->id, 'quantity' => 1]]);
        // 7000 − 700: each line keeps 90 %. One whey comes back on the 6th (2700).
        $sale = $this->sell('2026-03-05 10:00:00', [['product_id' => $this->whey->id, 'quantity' => 2], ['product_id' => $this->bar->id, 'quantity' => 5]], 'cash', 700);
        DB::table('shop_refunds')->insert(['id' => (string) \Illuminate\Support\Str::uuid(), 'gym_id' => $this->gym->id, 'shop_order_id' => $sale->id,
            'value' => '2700.00', 'amount' => '2700.00', 'debt_canceled' => 0, 'payment_method' => 'cash', 'restock' => false,
            'created_at' => '2026-03-06 09:00:00', 'updated_at' => '2026-03-06 09:00:00']);
        DB::table('shop_order_items')->where('shop_order_id', $sale->id)->where('product_id', $this->whey->id)->update(['refunded_quantity' => 1]);
        // 23:30 on 31 March in Dubai, recorded by nobody known: in.
        $this->sell('2026-03-31 19:30:00', [['product_id' => $this->nuts->id, 'quantity' => 500]], 'card', 0, null);
        // 00:10 on 1 April in Dubai: out.
        $this->sell('2026-03-31 20:10:00', [['product_id' => $this->whey->id, 'quantity' => 1]]);
        // A pending app order is no sale.
        DB::table('shop_orders')->insert(['id' => (string) \Illuminate\Support\Str::uuid(), 'gym_id' => $this->gym->id, 'number' => 99, 'source' => 'app', 'status' => 'pending',
            'subtotal' => 3000, 'discount' => 0, 'total' => 3000, 'created_at' => '2026-03-10 10:00:00', 'updated_at' => '2026-03-10 10:00:00']);

        app(Deliveries::class)->record($this->gym, ['supplier_name' => 'Atlas', 'items' => [['product_id' => $this->whey->id, 'quantity' => 4, 'unit_cost' => 2000]]], $this->ownerId, Carbon::parse('2026-03-10 08:00:00', 'UTC'));
        StockLedger::move($this->gym, $this->whey, -2, 'damaged', null, null, [], Carbon::parse('2026-03-12 08:00:00', 'UTC'));
        StockLedger::move($this->gym, $this->nuts, -250, 'expired', null, null, [], Carbon::parse('2026-03-15 08:00:00', 'UTC'));
        // Lost after the period: not a loss of March.
        StockLedger::move($this->gym, $this->gloves, -1, 'lost', null, null, [], Carbon::parse('2026-03-31 21:00:00', 'UTC'));
    }

    public function test_the_report_of_a_period_adds_up_sales_profit_stock_deliveries_and_losses(): void
    {
        $this->fixture();
        Carbon::setTestNow('2026-04-02 06:00:00');

        $report = $this->send('GET', '/shop/report?start_date=2026-03-01&end_date=2026-03-31')->assertOk()->json('data');

        // Revenue 3000 + 6300 + 1000 − 2700. Profit: whey 3000 − 2000, the whey left of the 5th 2700 − 2000,
        // 500 g of nuts 1000 − 600; the bars have no cost. Margin 2100 ÷ 6700.
        $this->assertSame(['revenue' => 7600, 'count' => 3, 'profit' => 2100, 'margin' => 31, 'average' => 2533.33, 'items' => 8,
            'discounts' => 700, 'refunds' => 2700, 'revenue_without_cost' => 900], $report['sales']);

        $this->assertCount(31, $report['chart']);
        $this->assertSame(['date' => '2026-03-01', 'revenue' => 3000, 'profit' => 1000, 'sales' => 1], $report['chart'][0]);
        $this->assertSame(['date' => '2026-03-05', 'revenue' => 3600, 'profit' => 700, 'sales' => 1], $report['chart'][4]);
        $this->assertSame(['date' => '2026-03-31', 'revenue' => 1000, 'profit' => 400, 'sales' => 1], $report['chart'][30]);
        $this->assertSame(['date' => '2026-03-02', 'revenue' => 0, 'profit' => 0, 'sales' => 0], $report['chart'][1]);

        $this->assertSame([['name' => 'Samir', 'sales' => 2, 'revenue' => 6600], ['name' => null, 'sales' => 1, 'revenue' => 1000]], $report['by_staff']);
        $this->assertSame([['method' => 'cash', 'amount' => 6600, 'count' => 2], ['method' => 'card', 'amount' => 1000, 'count' => 1]], $report['by_method']);
        $this->assertSame([
            ['product_id' => $this->whey->id, 'name' => 'Whey', 'quantity' => 2, 'unit' => 'piece', 'revenue' => 5700, 'profit' => 1700, 'cost_known' => true],
            ['product_id' => $this->nuts->id, 'name' => 'Nuts', 'quantity' => 500, 'unit' => 'kg', 'revenue' => 1000, 'profit' => 400, 'cost_known' => true],
            ['product_id' => $this->bar->id, 'name' => 'Bar', 'quantity' => 5, 'unit' => 'piece', 'revenue' => 900, 'profit' => 0, 'cost_known' => false],
        ], $report['top_products']);

        // Whey 20 − 4 sold + 4 delivered − 2 damaged = 18; bars 45; nuts 4250 g; gloves 3 − 1 lost.
        $this->assertSame([
            'value_at_cost' => 36000 + 5100 + 2000,
            'value_at_price' => 54000 + 9000 + 8500 + 3000,
            'units' => 65,
            'grams' => 4250,
            'without_cost' => 1,
            'low' => [
                ['id' => $this->gloves->id, 'name' => 'Gloves', 'stock' => 2, 'unit' => 'piece'],
                ['id' => $this->bar->id, 'name' => 'Bar', 'stock' => 45, 'unit' => 'piece'],
            ],
            'expiring' => [
                ['id' => $this->gloves->id, 'name' => 'Gloves', 'stock' => 2, 'unit' => 'piece', 'expires_on' => '2026-04-20'],
                ['id' => $this->nuts->id, 'name' => 'Nuts', 'stock' => 4250, 'unit' => 'kg', 'expires_on' => '2026-05-02'],
            ],
            'slow' => [['id' => $this->gloves->id, 'name' => 'Gloves', 'stock' => 2, 'unit' => 'piece', 'value' => 2000]],
        ], $report['stock']);
        $this->assertSame(['total' => 8000, 'count' => 1], $report['purchases']);
        // 2 whey at 2000 and 250 g of nuts at 1200 a kg.
        $this->assertSame(['value' => 4300, 'items' => 3], $report['losses']);
    }

    public function test_the_days_are_the_gyms(): void
    {
        $this->fixture();

        $april = $this->send('GET', '/shop/report?start_date=2026-04-01&end_date=2026-04-01')->assertOk()->json('data');
        $this->assertSame([3000, 1], [$april['sales']['revenue'], $april['sales']['count']]);
        $this->assertSame([['date' => '2026-04-01', 'revenue' => 3000, 'profit' => 1000, 'sales' => 1]], $april['chart']);
        $this->assertNull($this->send('GET', '/shop/report?start_date=2026-04-02&end_date=2026-04-02')->json('data.sales.margin'));

        $february = $this->send('GET', '/shop/report?start_date=2026-02-01&end_date=2026-02-28')->json('data.sales.count');
        $this->assertSame(0, $february);
    }

    public function test_a_long_period_is_charted_by_month(): void
    {
        $this->fixture();

        $chart = $this->send('GET', '/shop/report?start_date=2026-02-15&end_date=2026-04-30')->assertOk()->json('data.chart');

        $this->assertSame([
            ['date' => '2026-02', 'revenue' => 0, 'profit' => 0, 'sales' => 0],
            ['date' => '2026-03', 'revenue' => 7600, 'profit' => 2100, 'sales' => 3],
            ['date' => '2026-04', 'revenue' => 3000, 'profit' => 1000, 'sales' => 1],
        ], $chart);
    }

    public function test_an_invalid_period_is_refused(): void
    {
        $cases = [
            'no dates' => ['', ['start_date', 'end_date']],
            'unreadable' => ['start_date=2026-02-30&end_date=2026-03-01', ['start_date']],
            'start after end' => ['start_date=2026-03-02&end_date=2026-03-01', ['end_date']],
            'over two years' => ['start_date=2024-01-01&end_date=2026-01-01', ['end_date']],
        ];
        foreach ($cases as $name => [$query, $fields]) {
            $this->send('GET', "/shop/report?$query")->assertStatus(422)->assertJsonValidationErrors($fields);
        }
        $this->send('GET', '/shop/report?start_date=2024-01-01&end_date=2025-12-31')->assertOk();
    }
}

<?php

namespace Tests\Feature\Reports;

use App\Models\Payment;
use App\Models\Product;
use App\Services\Shop\ShopSale;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * The charts' days and months in a Paris gym (UTC+1, UTC+2 from 29 March
 * 2026 at 01:00 UTC), with rows on either side of each local midnight: a
 * row at the gym's midnight opens the next day, the last millisecond before
 * it stays in the day before, a refunded payment or a refunded piece leaves
 * its day's money, and another gym's rows stay out.
 *
 * Amounts are powers of two, so that each sum tells which rows it holds.
 */
class BucketEdgesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner(['name' => 'Samir']);
        $this->gym->forceFill(['timezone' => 'Europe/Paris'])->save();
        $this->withHeader('Accept-Language', 'en');
    }

    private function pay(int $amount, string $at, string $source = 'membership', ?string $method = 'cash', array $extra = []): void
    {
        $payment = Payment::factory()->make(array_merge(['gym_id' => $this->gym->id, 'gym_member_id' => null, 'source' => $source,
            'amount' => $amount, 'payment_method' => $method, 'paid_at' => Carbon::parse($at, 'UTC')], $extra));
        $payment->created_at = Carbon::parse($at, 'UTC');
        $payment->save();
    }

    public function test_money_in_per_day_and_month_of_the_gym(): void
    {
        $this->pay(1, '2026-01-14 22:59:59');          // 14 January, 23:59:59
        $this->pay(2, '2026-01-14 23:00:00');          // 15 January, midnight
        $this->pay(4, '2026-02-28 22:59:59.999');      // 28 February, its last millisecond
        $this->pay(8, '2026-02-28 23:00:00');          // 1 March
        $this->pay(16, '2026-03-27 22:59:59');         // 27 March
        $this->pay(32, '2026-03-27 23:00:00');         // 28 March
        $this->pay(64, '2026-03-28 22:59:59', 'shop', 'card');  // 28 March, 23:59:59 in winter time
        $this->pay(128, '2026-03-28 23:00:00', 'shop');         // 29 March: the clock goes forward at 02:00
        $this->pay(256, '2026-03-29 21:59:59', 'other', null);  // 29 March, 23:59:59 in summer time
        $this->pay(512, '2026-03-29 22:00:00');        // 30 March
        $this->pay(1024, '2026-03-30 22:00:00');       // 31 March
        $this->pay(2048, '2026-03-31 21:59:59');       // 31 March, 23:59:59
        $this->pay(4096, '2026-03-31 22:00:00');       // 1 April
        $this->pay(8192, '2026-04-10 21:59:59');       // 10 April, 23:59:59
        $this->pay(16384, '2026-04-10 22:00:00');      // 11 April
        // Received on the 29th, given back on the 30th: money given back, not money in.
        $this->pay(32768, '2026-03-29 10:00:00', 'membership', 'cash', ['status' => Payment::REFUNDED, 'refunded_at' => Carbon::parse('2026-03-30 08:00:00', 'UTC')]);
        $other = Accounts::gym(Accounts::user(), 'owner', 'Other');
        Payment::factory()->create(['gym_id' => $other->id, 'gym_member_id' => null, 'amount' => 65536, 'paid_at' => Carbon::parse('2026-03-29 10:00:00', 'UTC')]);

        $days = $this->send('GET', '/finances?start_date=2026-03-28&end_date=2026-03-30')->assertOk()->json('data');
        $this->assertSame([
            ['period' => '2026-03-28', 'amount' => 32 + 64],
            ['period' => '2026-03-29', 'amount' => 128 + 256],
            ['period' => '2026-03-30', 'amount' => 512],
        ], $days['chart']);
        $this->assertSame([992, 5], [$days['money_in'], $days['payments_count']]);
        $this->assertSame([
            ['source' => 'membership', 'amount' => 544, 'count' => 2],
            ['source' => 'shop', 'amount' => 192, 'count' => 2],
            ['source' => 'other', 'amount' => 256, 'count' => 1],
        ], $days['by_source']);
        $this->assertSame([
            ['method' => 'cash', 'amount' => 672, 'count' => 3],
            ['method' => null, 'amount' => 256, 'count' => 1],
            ['method' => 'card', 'amount' => 64, 'count' => 1],
        ], $days['by_method']);
        $this->assertSame([32768, 1], [$days['refunded'], $days['refunds_count']]);

        // 86 days: by month, the first and the last cut to the period.
        $months = $this->send('GET', '/finances?start_date=2026-01-15&end_date=2026-04-10')->assertOk()->json('data');
        $this->assertSame([
            ['period' => '2026-01', 'amount' => 2],
            ['period' => '2026-02', 'amount' => 4],
            ['period' => '2026-03', 'amount' => 8 + 16 + 32 + 64 + 128 + 256 + 512 + 1024 + 2048],
            ['period' => '2026-04', 'amount' => 4096 + 8192],
        ], $months['chart']);
        $this->assertSame([16382, 13], [$months['money_in'], $months['payments_count']]);

        // The overview's chart: whole months up to the current one.
        Carbon::setTestNow('2026-04-10 10:00:00');
        $this->assertSame([
            ['month' => '2026-01', 'revenue' => 1 + 2],
            ['month' => '2026-02', 'revenue' => 4],
            ['month' => '2026-03', 'revenue' => 4088],
            ['month' => '2026-04', 'revenue' => 4096 + 8192 + 16384],
        ], $this->send('GET', '/dashboard/revenue-chart?months=4')->assertOk()->json('data.chart_data'));
    }

    public function test_shop_sales_per_day_and_month_of_the_gym(): void
    {
        $bar = Product::factory()->gym($this->gym)->create(['name' => 'Bar', 'price' => 100, 'cost_price' => 60, 'stock' => 1000]);
        $sell = function (int $quantity, string $at, string $method = 'cash') use ($bar): string {
            return app(ShopSale::class)->sell(
                $this->gym,
                ['items' => [['product_id' => $bar->id, 'quantity' => $quantity]], 'discount' => 0, 'payment_method' => $method],
                null,
                true,
                Carbon::parse($at, 'UTC')
            )->id;
        };
        $sell(16, '2026-02-28 22:59:59');             // 28 February
        $sell(32, '2026-02-28 23:00:00');             // 1 March
        $sell(1, '2026-03-28 22:59:59');              // 28 March
        $given = $sell(2, '2026-03-28 23:00:00');     // 29 March; one bar comes back on the 30th
        $sell(4, '2026-03-29 21:59:59', 'card');      // 29 March, 23:59:59 in summer time
        $sell(8, '2026-03-29 22:00:00');              // 30 March
        DB::table('shop_refunds')->insert(['id' => (string) Str::uuid(), 'gym_id' => $this->gym->id, 'shop_order_id' => $given,
            'value' => '100.00', 'amount' => '100.00', 'debt_canceled' => 0, 'payment_method' => 'cash', 'restock' => false,
            'created_at' => '2026-03-30 08:00:00', 'updated_at' => '2026-03-30 08:00:00']);
        DB::table('shop_order_items')->where('shop_order_id', $given)->update(['refunded_quantity' => 1]);
        $other = Accounts::gym(Accounts::user(), 'owner', 'Other');
        $theirs = Product::factory()->gym($other)->create(['price' => 100, 'cost_price' => 60, 'stock' => 1000]);
        app(ShopSale::class)->sell(
            $other,
            ['items' => [['product_id' => $theirs->id, 'quantity' => 64]], 'discount' => 0, 'payment_method' => 'cash'],
            null,
            true,
            Carbon::parse('2026-03-29 10:00:00', 'UTC')
        );

        $days = $this->send('GET', '/shop/report?start_date=2026-03-28&end_date=2026-03-30')->assertOk()->json('data');
        $this->assertSame([
            ['date' => '2026-03-28', 'revenue' => 100, 'profit' => 40, 'sales' => 1],
            ['date' => '2026-03-29', 'revenue' => 100 + 400, 'profit' => 40 + 160, 'sales' => 2],
            ['date' => '2026-03-30', 'revenue' => 800, 'profit' => 320, 'sales' => 1],
        ], $days['chart']);
        $this->assertSame([1400, 4, 560, 14, 100], [$days['sales']['revenue'], $days['sales']['count'], $days['sales']['profit'], $days['sales']['items'], $days['sales']['refunds']]);
        $this->assertSame([['method' => 'cash', 'amount' => 1000, 'count' => 3], ['method' => 'card', 'amount' => 400, 'count' => 1]], $days['by_method']);
        $this->assertSame([['name' => null, 'sales' => 4, 'revenue' => 1400]], $days['by_staff']);
        $this->assertSame([[$bar->id, 14, 1400, 560]], array_map(static fn (array $p): array => [$p['product_id'], $p['quantity'], $p['revenue'], $p['profit']], $days['top_products']));

        // 76 days: by month.
        $months = $this->send('GET', '/shop/report?start_date=2026-01-15&end_date=2026-03-31')->assertOk()->json('data');
        $this->assertSame([
            ['date' => '2026-01', 'revenue' => 0, 'profit' => 0, 'sales' => 0],
            ['date' => '2026-02', 'revenue' => 1600, 'profit' => 640, 'sales' => 1],
            ['date' => '2026-03', 'revenue' => 3200 + 100 + 100 + 400 + 800, 'profit' => 1840, 'sales' => 5],
        ], $months['chart']);
    }
}

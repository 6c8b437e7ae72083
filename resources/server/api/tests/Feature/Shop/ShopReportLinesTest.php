<?php

namespace Tests\Feature\Shop;

use App\Models\Product;
use App\Models\ShopOrder;
use App\Services\Shop\OrderLines;
use App\Services\Shop\OrderRefunds;
use App\Services\Shop\ShopSale;
use Database\Factories\ShopOrderFactory;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * The shop report adds up the sold lines from what each line holds of its
 * order (the sale's instant, its discount share): written by a desk sale
 * and an app order's hand-over, kept by refunds, and filled on the lines of
 * a database from before they existed, which then gives the same report.
 */
class ShopReportLinesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private int $ownerId;

    protected function setUp(): void
    {
        parent::setUp();
        $this->ownerId = $this->openGymAsOwner()->id;
        $this->withHeader('Accept-Language', 'en');
    }

    private function instant(string $instant): Carbon
    {
        return Carbon::parse($instant, 'UTC');
    }

    private function sell(string $at, array $lines, int $discount = 0): ShopOrder
    {
        $items = array_map(static fn (array $line): array => ['product_id' => $line[0]->id, 'quantity' => $line[1]], $lines);

        return app(ShopSale::class)->sell($this->gym, ['items' => $items, 'discount' => $discount, 'payment_method' => 'cash'], $this->ownerId, true, $this->instant($at));
    }

    /**
     * Four sales in March 2026 (one of them an app order handed over), a
     * refund, a product renamed between two sales and one gone for good,
     * and two app orders that are no sales (one waiting, one canceled).
     *
     * @return array<string, Product>
     */
    private function fixture(): array
    {
        $whey = Product::factory()->gym($this->gym)->create(['name' => 'Whey', 'price' => 3000, 'cost_price' => 2000, 'stock' => 20]);
        $bar = Product::factory()->gym($this->gym)->create(['name' => 'Bar', 'price' => 200, 'cost_price' => null, 'stock' => 50]);
        $nuts = Product::factory()->gym($this->gym)->weighed(5000)->create(['name' => 'Nuts', 'price' => 2000, 'cost_price' => 1200]);
        $gloves = Product::factory()->gym($this->gym)->create(['name' => 'Gloves', 'price' => 1500, 'cost_price' => 1000, 'stock' => 5]);

        // 7000 − 700: every line keeps 90 %. One whey comes back the next day, worth 2700.
        $sale = $this->sell('2026-03-05 10:00:00', [[$whey, 2], [$bar, 5]], 700);
        $wheyLine = DB::table('shop_order_items')->where('shop_order_id', $sale->id)->where('product_id', $whey->id)->value('id');
        app(OrderRefunds::class)->refund($this->gym, $sale->id, ['items' => [['item_id' => $wheyLine, 'quantity' => 1]], 'restock' => true], $this->ownerId, $this->instant('2026-03-06 09:00:00'));

        // An app order placed on the 8th, handed over on the 10th: 500 g of nuts and a bar, 1200.
        $handed = ShopOrderFactory::new()->gym($this->gym)->pending([[$nuts, 500], [$bar, 1]])->create(['created_at' => '2026-03-08 09:00:00']);
        app(ShopSale::class)->complete($this->gym, $handed->id, ['payment_method' => 'cash'], $this->ownerId, $this->instant('2026-03-10 18:00:00'));
        $canceled = ShopOrderFactory::new()->gym($this->gym)->pending([[$whey, 3]])->create(['created_at' => '2026-03-11 09:00:00']);
        app(ShopSale::class)->cancel($this->gym, $canceled->id, null, $this->instant('2026-03-12 09:00:00'));
        ShopOrderFactory::new()->gym($this->gym)->pending([[$gloves, 2]])->create(['created_at' => '2026-03-13 09:00:00']);

        $whey->forceFill(['name' => 'Whey Gold'])->save();
        $this->sell('2026-03-20 10:00:00', [[$whey, 1]]);
        $gone = $this->sell('2026-03-25 10:00:00', [[$gloves, 1]]);
        // The gloves' entry is removed for good: its line keeps its name, without a product.
        DB::table('shop_order_items')->where('shop_order_id', $gone->id)->update(['product_id' => null]);

        return ['whey' => $whey, 'bar' => $bar, 'nuts' => $nuts];
    }

    public function test_sales_hand_overs_and_refunds_give_the_lines_figures(): void
    {
        $products = $this->fixture();

        // 62 days, charted by day.
        $report = $this->send('GET', '/shop/report?start_date=2026-02-01&end_date=2026-04-03')->assertOk()->json('data');

        // Revenue 6300 − 2700 + 1200 + 3000 + 1500. Profit: the whey left of the 5th 2700 − 2000, the nuts
        // 1000 − 600, the Whey Gold 3000 − 2000, the gloves 1500 − 1000; the bars have no cost. Margin 2600 ÷ 8200.
        $this->assertSame(['revenue' => 9300, 'count' => 4, 'profit' => 2600, 'margin' => 32, 'average' => 2325, 'items' => 10,
            'discounts' => 700, 'refunds' => 2700, 'revenue_without_cost' => 1100], $report['sales']);
        $this->assertSame([
            ['product_id' => $products['whey']->id, 'name' => 'Whey Gold', 'quantity' => 2, 'unit' => 'piece', 'revenue' => 5700, 'profit' => 1700, 'cost_known' => true],
            ['product_id' => null, 'name' => 'Gloves', 'quantity' => 1, 'unit' => 'piece', 'revenue' => 1500, 'profit' => 500, 'cost_known' => true],
            ['product_id' => $products['bar']->id, 'name' => 'Bar', 'quantity' => 6, 'unit' => 'piece', 'revenue' => 1100, 'profit' => 0, 'cost_known' => false],
            ['product_id' => $products['nuts']->id, 'name' => 'Nuts', 'quantity' => 500, 'unit' => 'kg', 'revenue' => 1000, 'profit' => 400, 'cost_known' => true],
        ], $report['top_products']);

        $this->assertCount(62, $report['chart']);
        $days = array_column($report['chart'], null, 'date');
        $this->assertSame(['date' => '2026-03-05', 'revenue' => 3600, 'profit' => 700, 'sales' => 1], $days['2026-03-05']);
        $this->assertSame(['date' => '2026-03-10', 'revenue' => 1200, 'profit' => 400, 'sales' => 1], $days['2026-03-10']);
        $this->assertSame(['date' => '2026-03-12', 'revenue' => 0, 'profit' => 0, 'sales' => 0], $days['2026-03-12']);
        $this->assertSame(['date' => '2026-03-25', 'revenue' => 1500, 'profit' => 500, 'sales' => 1], $days['2026-03-25']);
    }

    public function test_lines_from_before_they_held_their_orders_figures_give_the_same_report(): void
    {
        $this->fixture();
        $periods = ['by day' => 'start_date=2026-02-01&end_date=2026-04-03', 'by month' => 'start_date=2025-04-01&end_date=2026-03-31'];
        $reports = array_map(fn (string $period): array => $this->send('GET', "/shop/report?$period")->assertOk()->json('data'), $periods);

        // Lines as a database from before them holds them, then filled as the migration that added them fills them.
        DB::table('shop_order_items')->update(['completed_at' => null, 'order_share' => null]);
        $this->assertSame(0, $this->send('GET', '/shop/report?' . $periods['by day'])->json('data.sales.items'));
        OrderLines::refreshGym($this->gym->id);

        foreach ($periods as $name => $period) {
            $this->assertSame($reports[$name], $this->send('GET', "/shop/report?$period")->assertOk()->json('data'), $name);
        }
        // The lines of the waiting and the canceled app orders stay out.
        $this->assertSame(6, DB::table('shop_order_items')->whereNotNull('completed_at')->count());
    }
}

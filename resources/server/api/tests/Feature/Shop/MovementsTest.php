<?php

namespace Tests\Feature\Shop;

use App\Models\Gym;
use App\Models\Product;
use App\Models\ShopOrder;
use App\Services\Shop\StockLedger;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The stock history: newest first, with what each movement links to, filtered and paged. */
class MovementsTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Product $whey;

    private Product $bulk;

    private int $ownerId;

    protected function setUp(): void
    {
        parent::setUp();
        $this->ownerId = $this->openGymAsOwner(['name' => 'Karim'])->id;
        $this->whey = Product::factory()->gym($this->gym)->create(['stock' => 0]);
        $this->bulk = Product::factory()->gym($this->gym)->weighed(0)->create(['name' => 'Oats']);
    }

    /** Records a movement $minutes after 9:00 on 15 March 2026. */
    private function move(Product $product, int $change, string $reason, int $minutes, array $links = [], ?string $note = null, ?int $by = null): void
    {
        StockLedger::move($this->gym, $product, $change, $reason, $note, $by ?? $this->ownerId, $links, Carbon::parse('2026-03-15 09:00:00')->addMinutes($minutes));
    }

    public function test_movements_come_newest_first_with_their_product_order_and_user(): void
    {
        $order = ShopOrder::query()->create(['gym_id' => $this->gym->id, 'number' => 42]);
        $this->move($this->whey, 10, 'purchase', 0, note: 'Invoice 7');
        $this->move($this->bulk, 2000, 'opening', 5);
        $this->move($this->whey, -2, 'sale', 10, ['shop_order_id' => $order->id]);
        DB::table('users')->where('id', $this->ownerId)->update(['name' => 'Karim B.']);

        $answer = $this->send('GET', '/shop/movements')->assertOk();

        $this->assertSame([
            'created_at' => '2026-03-15T09:10:00Z',
            'product' => ['id' => $this->whey->id, 'name' => 'Whey 1 kg', 'unit' => 'piece'],
            'reason' => 'sale', 'change' => -2, 'stock_after' => 8,
            'order' => ['id' => $order->id, 'number' => 42], 'purchase' => null, 'note' => null, 'user' => ['name' => 'Karim B.'],
        ], array_diff_key($answer->json('data.0'), ['id' => true]));
        $this->assertSame(
            [['opening', 2000, 'kg', null], ['purchase', 10, 'piece', 'Invoice 7']],
            array_map(fn (array $m) => [$m['reason'], $m['change'], $m['product']['unit'], $m['note']], array_slice($answer->json('data'), 1))
        );
        $this->assertSame(
            ['current_page' => 1, 'last_page' => 1, 'per_page' => 20, 'total' => 3],
            array_intersect_key($answer->json('meta'), array_flip(['current_page', 'last_page', 'per_page', 'total']))
        );
    }

    public function test_movements_of_one_instant_list_in_the_order_their_stock_was_worked_out(): void
    {
        $at = Carbon::parse('2026-03-15 09:00:00.250');
        foreach ([5, -1, -1, 3, -2, -1, 4, -1] as $change) {
            StockLedger::move($this->gym, $this->whey, $change, $change > 0 ? 'purchase' : 'sale', null, $this->ownerId, [], $at);
        }
        // Another product's movement a millisecond later comes first.
        StockLedger::move($this->gym, $this->bulk, 100, 'opening', null, $this->ownerId, [], $at->copy()->addMillisecond());

        $data = $this->send('GET', '/shop/movements')->assertOk()->json('data');

        $this->assertSame([100, 6, 7, 3, 4, 6, 3, 4, 5], array_column($data, 'stock_after'));
        $this->assertSame(['2026-03-15T09:00:00Z'], array_values(array_unique(array_column($data, 'created_at'))));
    }

    public function test_filters_pages_and_the_gym_are_kept_apart(): void
    {
        for ($i = 1; $i <= 5; $i++) {
            $this->move($this->whey, $i, 'purchase', $i);
        }
        $this->move($this->bulk, 500, 'opening', 10);
        $this->move($this->whey, -1, 'damaged', 11, by: Accounts::user()->id);
        $theirs = Product::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        StockLedger::move(Gym::query()->find($theirs->gym_id), $theirs, 1, 'purchase', null, null);

        $this->assertSame([7, 1, 5], [
            $this->send('GET', '/shop/movements')->json('meta.total'),
            $this->send('GET', '/shop/movements?reason=damaged')->json('meta.total'),
            $this->send('GET', '/shop/movements?reason=purchase')->json('meta.total'),
        ]);
        $this->assertSame([500], array_column($this->send('GET', "/shop/movements?product_id={$this->bulk->id}")->json('data'), 'change'));
        $this->assertSame([], $this->send('GET', "/shop/movements?product_id={$theirs->id}")->json('data'));
        $this->send('GET', '/shop/movements?reason=stolen')->assertStatus(422)->assertJsonStructure(['errors' => ['reason']]);

        $page = $this->send('GET', '/shop/movements?reason=purchase&per_page=2&page=2')->assertOk();
        $this->assertSame([3, 2], array_column($page->json('data'), 'change'));
        $this->assertSame([2, 3, 2, 5], [$page->json('meta.current_page'), $page->json('meta.last_page'), $page->json('meta.per_page'), $page->json('meta.total')]);
        // Out of range: brought into range, at most 100 a page.
        $this->assertSame([3, 100], [$this->send('GET', '/shop/movements?reason=purchase&per_page=2&page=9')->json('meta.current_page'),
            $this->send('GET', '/shop/movements?per_page=1000')->json('meta.per_page')]);
    }

    public function test_a_page_is_read_in_the_same_number_of_queries_whatever_its_rows(): void
    {
        $queries = function (): int {
            DB::flushQueryLog();
            DB::enableQueryLog();
            $this->send('GET', '/shop/movements')->assertOk();
            DB::disableQueryLog();

            return count(DB::getQueryLog());
        };
        $order = ShopOrder::query()->create(['gym_id' => $this->gym->id, 'number' => 1]);
        $this->move($this->whey, 1, 'purchase', 0);
        // The first request also notes the token's use; count from the second.
        $queries();
        $few = $queries();
        for ($i = 1; $i <= 6; $i++) {
            $this->move($i % 2 ? $this->whey : $this->bulk, 5, 'purchase', $i, ['shop_order_id' => $order->id], by: Accounts::user()->id);
        }
        $this->assertSame($few, $queries());
    }
}

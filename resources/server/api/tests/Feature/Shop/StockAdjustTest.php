<?php

namespace Tests\Feature\Shop;

use App\Models\Product;
use App\Models\StockMovement;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** Manual stock changes: the reason fits the direction, and a removal never goes past the stock. */
class StockAdjustTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Product $whey;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        $this->whey = Product::factory()->gym($this->gym)->create(['low_stock_at' => 3]);
    }

    private function adjust(Product $product, array $body): TestResponse
    {
        return $this->send('POST', "/shop/products/{$product->id}/stock", $body);
    }

    public function test_adding_and_removing_move_the_stock_and_record_who_and_why(): void
    {
        $this->adjust($this->whey, ['change' => 5, 'reason' => 'purchase', 'note' => '  Supplier invoice 12  '])
            ->assertOk()->assertJsonPath('data.stock', 15)->assertJsonPath('data.cost_price', 2000);
        $this->adjust($this->whey, ['change' => '-12', 'reason' => 'expired', 'note' => null])
            ->assertOk()->assertJsonPath('data.stock', 3)->assertJsonPath('data.low_stock', true);
        // Everything left may go.
        $this->adjust($this->whey, ['change' => -3, 'reason' => 'correction'])->assertOk()->assertJsonPath('data.stock', 0);

        $this->assertSame([
            ['purchase', 5, 15, 'Supplier invoice 12'],
            ['expired', -12, 3, null],
            ['correction', -3, 0, null],
        ], StockMovement::query()->orderBy('stock_after', 'desc')->get()
            ->map(fn (StockMovement $m) => [$m->reason, $m->change, $m->stock_after, $m->note])->all());
        $this->assertSame(1, StockMovement::query()->distinct()->count('user_id'));
        $this->assertNotNull(StockMovement::query()->value('user_id'));

        // Grams for a product sold by weight.
        $bulk = Product::factory()->gym($this->gym)->weighed(1500)->create();
        $this->adjust($bulk, ['change' => -250, 'reason' => 'damaged'])->assertOk()->assertJsonPath('data.stock', 1250);
    }

    public function test_a_removal_beyond_the_stock_is_refused_and_the_stock_stays(): void
    {
        $this->adjust($this->whey, ['change' => -11, 'reason' => 'lost'])
            ->assertStatus(422)->assertJsonPath('code', 'not_enough_stock');

        $this->assertSame(10, $this->whey->refresh()->stock);
        $this->assertSame(0, StockMovement::query()->count());
    }

    public function test_a_product_whose_stock_is_not_counted_cannot_be_adjusted(): void
    {
        $bar = Product::factory()->gym($this->gym)->untracked()->create(['name' => 'Bar']);

        $this->adjust($bar, ['change' => 4, 'reason' => 'purchase'])->assertStatus(422)->assertJsonPath('code', 'stock_not_tracked');
        $this->assertNull($bar->refresh()->stock);
        $this->assertSame(0, StockMovement::query()->count());
    }

    public function test_a_reason_that_does_not_fit_the_direction_or_a_bad_quantity_is_refused(): void
    {
        $cases = [
            'a delivery that removes' => [['change' => -2, 'reason' => 'purchase'], 'reason'],
            'damaged goods that add' => [['change' => 2, 'reason' => 'damaged'], 'reason'],
            'lost goods that add' => [['change' => 1, 'reason' => 'lost'], 'reason'],
            'a sale by hand' => [['change' => -1, 'reason' => 'sale'], 'reason'],
            'an opening by hand' => [['change' => 1, 'reason' => 'opening'], 'reason'],
            'no reason' => [['change' => 1], 'reason'],
            'no change' => [['change' => 0, 'reason' => 'correction'], 'change'],
            'a fraction' => [['change' => '1.5', 'reason' => 'correction'], 'change'],
            'over a hundred million' => [['change' => 100000001, 'reason' => 'purchase'], 'change'],
            'a note over 255' => [['change' => 1, 'reason' => 'purchase', 'note' => str_repeat('n', 256)], 'note'],
        ];
        foreach ($cases as $name => [$body, $field]) {
            $answer = $this->adjust($this->whey, $body);
            $this->assertSame([422, [$field]], [$answer->getStatusCode(), array_keys($answer->json('errors') ?? [])], $name);
        }
        $this->assertSame(
            'When adding stock, choose a delivery or a correction.',
            $this->adjust($this->whey, ['change' => 2, 'reason' => 'expired'])->json('errors.reason.0')
        );
        $this->assertSame(10, $this->whey->refresh()->stock);
        $this->assertSame(0, StockMovement::query()->count());
    }
}

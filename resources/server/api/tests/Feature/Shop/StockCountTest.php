<?php

namespace Tests\Feature\Shop;

use App\Models\Product;
use App\Models\StockMovement;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** Stock counts: only differences move the stock, and only counted, visible products may be counted. */
class StockCountTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
    }

    private function submitCount(array $items, ?string $note = null): TestResponse
    {
        return $this->send('POST', '/shop/stock-count', ['note' => $note, 'items' => $items]);
    }

    public function test_each_product_off_gets_a_count_movement_of_the_difference(): void
    {
        $whey = Product::factory()->gym($this->gym)->create(['stock' => 10]);
        $bar = Product::factory()->gym($this->gym)->create(['name' => 'Bar', 'stock' => 4]);
        $nuts = Product::factory()->gym($this->gym)->weighed(2000)->create(['name' => 'Nuts']);

        $this->submitCount([
            ['product_id' => $whey->id, 'counted' => 7],
            ['product_id' => $bar->id, 'counted' => 4],
            ['product_id' => $nuts->id, 'counted' => 0],
        ], ' Monthly count ')->assertOk()->assertExactJson(['data' => ['changed' => 2]]);

        $this->assertSame([7, 4, 0], [$whey->refresh()->stock, $bar->refresh()->stock, $nuts->refresh()->stock]);
        $this->assertEqualsCanonicalizing([
            [$whey->id, 'count', -3, 7, 'Monthly count'],
            [$nuts->id, 'count', -2000, 0, 'Monthly count'],
        ], StockMovement::query()->get()->map(fn ($m) => [$m->product_id, $m->reason, $m->change, $m->stock_after, $m->note])->all());
    }

    public function test_a_count_that_matches_the_stock_changes_nothing(): void
    {
        $whey = Product::factory()->gym($this->gym)->create(['stock' => 10]);

        $this->submitCount([['product_id' => $whey->id, 'counted' => 10]])->assertOk()->assertJsonPath('data.changed', 0);

        $this->assertSame(0, StockMovement::query()->count());
    }

    public function test_products_that_cannot_be_counted_are_field_errors_and_nothing_moves(): void
    {
        $whey = Product::factory()->gym($this->gym)->create(['stock' => 10]);
        $untracked = Product::factory()->gym($this->gym)->untracked()->create();
        $hidden = Product::factory()->gym($this->gym)->create(['is_active' => false]);

        $this->submitCount([
            ['product_id' => $whey->id, 'counted' => 3],
            ['product_id' => $untracked->id, 'counted' => 3],
            ['product_id' => $hidden->id, 'counted' => 3],
            ['product_id' => $whey->id, 'counted' => 2],
            ['product_id' => $whey->id, 'counted' => -1],
        ])->assertStatus(422)->assertJsonValidationErrors(['items.4.counted']);

        $this->submitCount([
            ['product_id' => $whey->id, 'counted' => 3],
            ['product_id' => $untracked->id, 'counted' => 3],
            ['product_id' => $hidden->id, 'counted' => 3],
            ['product_id' => $whey->id, 'counted' => 2],
        ])->assertStatus(422)
            ->assertJsonPath('errors', [
                'items.1.product_id' => ["This product's stock is not counted."],
                'items.2.product_id' => ['This product is hidden: show it again to count it.'],
                'items.3.product_id' => ['This product is counted twice.'],
            ]);

        $this->assertSame(10, $whey->refresh()->stock);
        $this->assertSame(0, StockMovement::query()->count());
    }
}

<?php

namespace Tests\Feature\Shop;

use App\Models\Product;
use App\Models\Purchase;
use App\Models\StockMovement;
use App\Models\Supplier;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** Deliveries: stock in, average cost, expiry, the supplier by id or name, numbers and the list. */
class DeliveriesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private \App\Models\User $owner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->owner = $this->openGymAsOwner(['name' => 'Samir']);
        $this->withHeader('Accept-Language', 'en');
    }

    private function receive(array $items, array $body = []): TestResponse
    {
        return $this->send('POST', '/shop/purchases', $body + ['items' => $items]);
    }

    public function test_the_cost_becomes_the_average_of_the_shelf_and_the_delivery(): void
    {
        $cases = [
            '10 at 100 and 10 at 200' => [['stock' => 10, 'cost_price' => 100], 10, 200, 150],
            'rounded to the cent' => [['stock' => 2, 'cost_price' => 100], 1, 100.01, 100],
            'an empty shelf takes the new cost' => [['stock' => 0, 'cost_price' => 100], 5, 300, 300],
            'a shelf below zero takes the new cost' => [['stock' => -3, 'cost_price' => 100], 5, 300, 300],
            'no cost known takes the new cost' => [['stock' => 10, 'cost_price' => null], 5, 80, 80],
            'no unit cost leaves the cost' => [['stock' => 10, 'cost_price' => 120], 5, null, 120],
            'no unit cost and no cost stays without' => [['stock' => 10, 'cost_price' => null], 5, null, null],
        ];
        foreach ($cases as $name => [$state, $quantity, $unitCost, $expected]) {
            $product = Product::factory()->gym($this->gym)->create($state);
            $this->receive([['product_id' => $product->id, 'quantity' => $quantity, 'unit_cost' => $unitCost]])->assertCreated();
            $product->refresh();
            $this->assertSame($expected, $product->cost_price, $name);
            $this->assertSame($state['stock'] + $quantity, $product->stock, $name);
        }
    }

    public function test_a_delivery_moves_the_stock_line_after_line_and_answers_its_number_and_total(): void
    {
        $whey = Product::factory()->gym($this->gym)->create(['stock' => 10, 'cost_price' => 100, 'expires_on' => '2026-05-01']);
        $nuts = Product::factory()->gym($this->gym)->weighed(0)->create(['name' => 'Nuts', 'cost_price' => null]);

        $answer = $this->receive([
            ['product_id' => $whey->id, 'quantity' => 10, 'unit_cost' => 200, 'expires_on' => '2027-01-31'],
            ['product_id' => $nuts->id, 'quantity' => 1500, 'unit_cost' => 2000],
            ['product_id' => strtoupper($whey->id), 'quantity' => 20, 'unit_cost' => 300],
        ], ['note' => '  Invoice 7 '])->assertCreated();

        // 10×200 + 1.5 kg at 2000 a kg + 20×300.
        $answer->assertJsonPath('data.number', 1)->assertJsonPath('data.total', 11000)->assertJsonPath('data.note', 'Invoice 7')
            ->assertJsonPath('data.supplier', null)->assertJsonPath('data.recorded_by', ['name' => 'Samir'])
            ->assertJsonPath('data.items.1', ['product_id' => $nuts->id, 'name' => 'Nuts', 'quantity' => 1500, 'unit_cost' => 2000, 'unit' => 'kg', 'expires_on' => null])
            ->assertJsonPath('data.items.0.expires_on', '2027-01-31');

        $whey->refresh();
        // (10×100 + 10×200) ÷ 20 = 150, then (20×150 + 20×300) ÷ 40 = 225.
        $this->assertSame([40, 225, '2027-01-31'], [$whey->stock, $whey->cost_price, $whey->expires_on->format('Y-m-d')]);
        $this->assertSame([1500, 2000], [$nuts->refresh()->stock, $nuts->cost_price]);

        $purchaseId = $answer->json('data.id');
        $this->assertSame([[10, 20], [20, 40]], StockMovement::query()->where('product_id', $whey->id)->orderBy('stock_after')->get()
            ->map(fn ($m) => [$m->change, $m->stock_after])->all());
        $this->assertSame(3, StockMovement::query()->where('reason', 'purchase')->where('purchase_id', $purchaseId)->count());
        // The stock history names the delivery behind each of its movements.
        $this->send('GET', '/shop/movements?reason=purchase')->assertOk()
            ->assertJsonPath('data.0.purchase', ['id' => $purchaseId, 'number' => 1]);

        $this->receive([['product_id' => $whey->id, 'quantity' => 1]])->assertCreated()->assertJsonPath('data.number', 2)->assertJsonPath('data.total', 0);
    }

    public function test_an_untracked_product_starts_counting_its_stock_with_what_arrived(): void
    {
        $bar = Product::factory()->gym($this->gym)->untracked()->create(['name' => 'Bar', 'cost_price' => 90]);

        $this->receive([['product_id' => $bar->id, 'quantity' => 24, 'unit_cost' => 60]])->assertCreated();

        $this->assertSame([24, 60], [$bar->refresh()->stock, $bar->cost_price]);
        $this->assertSame([['purchase', 24, 24]], StockMovement::query()->get()->map(fn ($m) => [$m->reason, $m->change, $m->stock_after])->all());
    }

    public function test_the_supplier_is_found_by_id_or_by_name_and_a_new_name_makes_one(): void
    {
        $known = Supplier::factory()->gym($this->gym)->create(['name' => 'Nutri Import']);
        $whey = Product::factory()->gym($this->gym)->create();
        $line = [['product_id' => $whey->id, 'quantity' => 1]];

        $this->receive($line, ['supplier_id' => $known->id])->assertJsonPath('data.supplier', ['id' => $known->id, 'name' => 'Nutri Import']);
        $this->receive($line, ['supplier_name' => '  nutri IMPORT '])->assertJsonPath('data.supplier.id', $known->id);
        $this->assertSame(1, Supplier::query()->count());

        $new = $this->receive($line, ['supplier_name' => ' Fresh Drinks '])->assertCreated()->json('data.supplier');
        $this->assertSame('Fresh Drinks', $new['name']);
        $this->assertSame(['Fresh Drinks', 'Nutri Import'], Supplier::query()->orderBy('name')->pluck('name')->all());

        $this->receive($line, ['supplier_id' => '00000000-0000-4000-8000-000000000000'])->assertStatus(422)->assertJsonValidationErrors('supplier_id');
    }

    public function test_refused_deliveries_write_nothing(): void
    {
        $whey = Product::factory()->gym($this->gym)->create();
        $deleted = Product::factory()->gym($this->gym)->create();
        $deleted->delete();
        $otherGym = \Tests\Support\Accounts::gym(\Tests\Support\Accounts::user(['email' => 'other@example.com']), 'owner');
        $foreign = Product::factory()->gym($otherGym)->create();

        $cases = [
            'no lines' => [[], 'items'],
            'a deleted product' => [[['product_id' => $deleted->id, 'quantity' => 1]], 'items.0.product_id'],
            "another gym's product" => [[['product_id' => $foreign->id, 'quantity' => 1]], 'items.0.product_id'],
            'not an id' => [[['product_id' => 'nope', 'quantity' => 1]], 'items.0.product_id'],
            'a quantity of 0' => [[['product_id' => $whey->id, 'quantity' => 0]], 'items.0.quantity'],
            'a fraction of a unit' => [[['product_id' => $whey->id, 'quantity' => 1.5]], 'items.0.quantity'],
            'too much' => [[['product_id' => $whey->id, 'quantity' => 100000001]], 'items.0.quantity'],
            'a negative cost' => [[['product_id' => $whey->id, 'quantity' => 1, 'unit_cost' => -1]], 'items.0.unit_cost'],
            'a bad expiry' => [[['product_id' => $whey->id, 'quantity' => 1, 'expires_on' => '2026-02-30']], 'items.0.expires_on'],
        ];
        foreach ($cases as $name => [$items, $field]) {
            $this->receive($items, ['supplier_name' => 'New one'])->assertStatus(422)->assertJsonValidationErrors($field);
        }
        $this->assertSame(0, Purchase::query()->count());
        $this->assertSame(0, Supplier::query()->count());
        $this->assertSame(10, $whey->refresh()->stock);
    }

    public function test_the_list_is_newest_first_in_a_fixed_number_of_queries(): void
    {
        $whey = Product::factory()->gym($this->gym)->create();
        $shop = Supplier::factory()->gym($this->gym)->create(['name' => 'Nutri Import']);
        for ($n = 0; $n < 3; $n++) {
            \Illuminate\Support\Carbon::setTestNow("2026-03-1{$n} 10:00:00");
            $this->receive([['product_id' => $whey->id, 'quantity' => 2, 'unit_cost' => 10], ['product_id' => $whey->id, 'quantity' => 1]], ['supplier_id' => $shop->id])->assertCreated();
        }
        \Illuminate\Support\Carbon::setTestNow();

        $list = $this->send('GET', '/shop/purchases?per_page=2')->assertOk();
        $queries = [];
        foreach ([1, 3] as $perPage) {
            DB::flushQueryLog();
            DB::enableQueryLog();
            $this->send('GET', "/shop/purchases?per_page=$perPage")->assertOk()->assertJsonCount($perPage, 'data');
            $queries[] = count(DB::getQueryLog());
        }
        $this->assertSame($queries[0], $queries[1]);

        $list->assertJsonPath('meta.total', 3)->assertJsonPath('meta.last_page', 2)
            ->assertJsonPath('data.0.number', 3)->assertJsonPath('data.1.number', 2)
            ->assertJsonPath('data.0.received_at', '2026-03-12T10:00:00Z')
            ->assertJsonPath('data.0.items.*.quantity', [2, 1]);
    }
}

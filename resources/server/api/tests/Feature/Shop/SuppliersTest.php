<?php

namespace Tests\Feature\Shop;

use App\Models\Product;
use App\Models\Supplier;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** Suppliers: names unique per gym whatever their case, counts of deliveries, and deletion that keeps the deliveries' name. */
class SuppliersTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
    }

    public function test_suppliers_are_listed_by_name_with_their_deliveries(): void
    {
        $whey = Product::factory()->gym($this->gym)->create();
        $this->send('POST', '/shop/suppliers', ['name' => '  zen Foods ', 'phone' => '0555 12 34 56', 'note' => ''])->assertCreated()
            ->assertJsonPath('data.name', 'zen Foods')->assertJsonPath('data.note', null);
        $id = $this->send('POST', '/shop/suppliers', ['name' => 'Atlas'])->assertCreated()->json('data.id');
        $this->send('POST', '/shop/purchases', ['supplier_id' => $id, 'items' => [['product_id' => $whey->id, 'quantity' => 1]]])->assertCreated();
        $this->send('POST', '/shop/purchases', ['supplier_name' => 'atlas', 'items' => [['product_id' => $whey->id, 'quantity' => 1]]])->assertCreated();

        $this->send('GET', '/shop/suppliers')->assertOk()->assertExactJson(['data' => [
            ['id' => $id, 'name' => 'Atlas', 'phone' => null, 'note' => null, 'purchases_count' => 2],
            ['id' => Supplier::query()->where('name', 'zen Foods')->value('id'), 'name' => 'zen Foods', 'phone' => '0555 12 34 56', 'note' => null, 'purchases_count' => 0],
        ]]);
    }

    public function test_a_name_is_unique_per_gym_whatever_its_case_among_suppliers_not_deleted(): void
    {
        $atlas = Supplier::factory()->gym($this->gym)->create(['name' => 'Atlas']);
        $zen = Supplier::factory()->gym($this->gym)->create(['name' => 'Zen']);
        $gone = Supplier::factory()->gym($this->gym)->create(['name' => 'Gone']);
        $gone->delete();

        $this->send('POST', '/shop/suppliers', ['name' => ' ATLAS '])->assertStatus(422)->assertJsonPath('errors.name', ['Another supplier already has this name.']);
        $this->send('PUT', "/shop/suppliers/{$zen->id}", ['name' => 'atlas'])->assertStatus(422)->assertJsonValidationErrors('name');
        $this->send('PUT', "/shop/suppliers/{$atlas->id}", ['name' => 'ATLAS', 'note' => 'Whey'])->assertOk()->assertJsonPath('data.name', 'ATLAS');
        $this->send('POST', '/shop/suppliers', ['name' => 'gone'])->assertCreated();
        $this->send('POST', '/shop/suppliers', ['name' => '   '])->assertStatus(422)->assertJsonValidationErrors('name');
        $this->send('POST', '/shop/suppliers', ['name' => str_repeat('a', 121)])->assertStatus(422)->assertJsonValidationErrors('name');
        $this->send('PUT', "/shop/suppliers/{$gone->id}", ['name' => 'Back'])->assertNotFound();
    }

    public function test_a_deleted_supplier_leaves_its_name_on_its_deliveries(): void
    {
        $whey = Product::factory()->gym($this->gym)->create();
        $atlas = Supplier::factory()->gym($this->gym)->create(['name' => 'Atlas']);
        $this->send('POST', '/shop/purchases', ['supplier_id' => $atlas->id, 'items' => [['product_id' => $whey->id, 'quantity' => 1]]])->assertCreated();

        $this->send('DELETE', "/shop/suppliers/{$atlas->id}")->assertOk()->assertExactJson(['data' => null]);

        $this->assertSoftDeleted($atlas);
        $this->send('GET', '/shop/suppliers')->assertExactJson(['data' => []]);
        $this->send('GET', '/shop/purchases')->assertJsonPath('data.0.supplier', ['name' => 'Atlas']);
        $this->send('DELETE', "/shop/suppliers/{$atlas->id}")->assertNotFound();
        // A new delivery with that name makes a new supplier rather than reviving the deleted one.
        $again = $this->send('POST', '/shop/purchases', ['supplier_name' => 'Atlas', 'items' => [['product_id' => $whey->id, 'quantity' => 1]]])
            ->assertCreated()->json('data.supplier');
        $this->assertSame('Atlas', $again['name']);
        $this->assertNotSame($atlas->id, $again['id']);
    }
}

<?php

namespace Tests\Feature\Shop;

use App\Models\Gym;
use App\Models\Product;
use App\Models\StockMovement;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Http\UploadedFile;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The shop's catalogue: the multipart product form, its stock bookkeeping, photos and who may do what. */
class ProductsTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const PNG = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89";

    private const JPEG = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Storage::fake('public');
    }

    /** The form as the products page sends it: every field, empty texts for "none". */
    private static function form(array $changes = []): array
    {
        return array_merge([
            'name' => 'Whey 2 kg', 'category' => 'supplements', 'unit' => 'piece', 'weight_presets' => '',
            'price' => '6500', 'stock' => '', 'description' => '', 'is_active' => '1', 'sku' => '',
            'cost_price' => '', 'low_stock_at' => '', 'expires_on' => '',
        ], $changes);
    }

    private function submit(string $path, array $form, ?string $token = null): TestResponse
    {
        return $this->post(
            "/api/v1/gyms/{$this->gym->id}/shop/products$path",
            $form,
            Accounts::bearer($token ?? $this->token) + ['Accept' => 'application/json', 'Accept-Language' => 'en']
        );
    }

    /** @return list<array{reason: string, change: int, stock_after: int}> the product's movements, oldest first */
    private static function movements(string $productId): array
    {
        return StockMovement::query()->where('product_id', $productId)->orderBy('created_at')->orderBy('change')->get()
            ->map(fn (StockMovement $m) => ['reason' => $m->reason, 'change' => $m->change, 'stock_after' => $m->stock_after])->all();
    }

    public function test_a_weighed_product_keeps_its_quick_weights_sorted_and_empty_texts_become_null(): void
    {
        $answer = $this->submit('', self::form([
            'name' => '  Whey vrac  ', 'unit' => 'kg', 'weight_presets' => ['500', '30', '250', '500'],
            'price' => '4200.5', 'stock' => '1500', 'sku' => '   ', 'low_stock_at' => '1000', 'is_active' => '0',
        ]))->assertCreated()->json('data');

        $this->assertSame([
            'name' => 'Whey vrac', 'sku' => null, 'category' => 'supplements', 'unit' => 'kg',
            'weight_presets' => [30, 250, 500], 'price' => 4200.5, 'cost_price' => null, 'stock' => 1500,
            'low_stock_at' => 1000, 'low_stock' => false, 'expires_on' => null, 'description' => null,
            'is_active' => false, 'image' => null,
        ], array_diff_key($answer, ['id' => true]));
        $this->assertSame([['reason' => 'opening', 'change' => 1500, 'stock_after' => 1500]], self::movements($answer['id']));
        $this->assertSame(1, StockMovement::query()->where('product_id', $answer['id'])->whereNotNull('user_id')->count());
    }

    public function test_a_piece_product_drops_quick_weights_and_an_empty_stock_is_not_counted(): void
    {
        $answer = $this->submit('', self::form([
            'weight_presets' => ['250', '500'], 'cost_price' => '4000', 'description' => 'Vanilla', 'sku' => ' 613-ABC ', 'expires_on' => '2026-09-30',
        ]))->assertCreated()->json('data');

        $this->assertSame(
            [[], null, 4000, '613-ABC', '2026-09-30', 'Vanilla', true],
            [$answer['weight_presets'], $answer['stock'], $answer['cost_price'], $answer['sku'], $answer['expires_on'], $answer['description'], $answer['is_active']]
        );
        $this->assertSame([], self::movements($answer['id']));

        // A counted stock of 0 needs no opening movement either.
        $zero = $this->submit('', self::form(['name' => 'Shaker', 'stock' => '0', 'low_stock_at' => '3']))->assertCreated()->json('data');
        $this->assertSame([0, true], [$zero['stock'], $zero['low_stock']]);
        $this->assertSame([], self::movements($zero['id']));
    }

    public function test_a_refused_form_names_the_field_and_writes_nothing(): void
    {
        Product::factory()->gym($this->gym)->create(['name' => 'Shaker', 'sku' => 'abc-1']);
        Product::factory()->gym($this->gym)->create(['name' => 'Old bar', 'sku' => 'OLD-9'])->delete();
        $cases = [
            'a quick weight of 0' => [['unit' => 'kg', 'weight_presets' => ['0', '250']], 'weight_presets.0'],
            'a quick weight in tenths' => [['unit' => 'kg', 'weight_presets' => ['250', '1.5']], 'weight_presets.1'],
            'a quick weight over 100 kg' => [['unit' => 'kg', 'weight_presets' => ['100001']], 'weight_presets.0'],
            'seven quick weights' => [['unit' => 'kg', 'weight_presets' => ['1', '2', '3', '4', '5', '6', '7']], 'weight_presets'],
            'a blank name' => [['name' => '   '], 'name'],
            'a name over 120' => [['name' => str_repeat('a', 121)], 'name'],
            'an unknown category' => [['category' => 'food'], 'category'],
            'an unknown unit' => [['unit' => 'litre'], 'unit'],
            'no price' => [['price' => ''], 'price'],
            'a negative price' => [['price' => '-1'], 'price'],
            'a price over ten million' => [['price' => '10000000.01'], 'price'],
            'a stock in tenths' => [['stock' => '1.5'], 'stock'],
            'a negative stock' => [['stock' => '-1'], 'stock'],
            'a negative alert level' => [['low_stock_at' => '-1'], 'low_stock_at'],
            'a day-first expiry' => [['expires_on' => '30/09/2026'], 'expires_on'],
            'a description over 2000' => [['description' => str_repeat('a', 2001)], 'description'],
            'a code over 64' => [['sku' => str_repeat('7', 65)], 'sku'],
            'another product\'s code, in other case' => [['sku' => ' ABC-1 '], 'sku'],
            'visibility that is not 1 or 0' => [['is_active' => 'maybe'], 'is_active'],
        ];
        foreach ($cases as $name => [$changes, $field]) {
            $answer = $this->submit('', self::form($changes));
            $this->assertSame([422, [$field]], [$answer->getStatusCode(), array_keys($answer->json('errors') ?? [])], $name);
        }
        $this->assertSame(2, Product::withTrashed()->count());

        // A deleted product's code is free again.
        $this->submit('', self::form(['sku' => 'old-9']))->assertCreated();
    }

    public function test_edits_record_the_stock_changes_in_the_ledger(): void
    {
        $id = $this->submit('', self::form(['stock' => '10', 'sku' => 'W2']))->assertCreated()->json('data.id');
        $steps = [
            // form changes, expected stock, expected new movement or null
            'a lower count is a correction' => [['stock' => '7'], 7, ['reason' => 'correction', 'change' => -3, 'stock_after' => 7]],
            'the same count records nothing (and keeps its own code)' => [['stock' => '7', 'price' => '6000'], 7, null],
            'no longer counted records nothing' => [['stock' => ''], null, null],
            'counted again starts from an opening' => [['stock' => '4'], 4, ['reason' => 'opening', 'change' => 4, 'stock_after' => 4]],
            'a higher count is a correction' => [['stock' => '9'], 9, ['reason' => 'correction', 'change' => 5, 'stock_after' => 9]],
            'sold by weight now: the grams are an opening' => [['unit' => 'kg', 'stock' => '2500'], 2500, ['reason' => 'opening', 'change' => 2500, 'stock_after' => 2500]],
        ];
        $expected = [['reason' => 'opening', 'change' => 10, 'stock_after' => 10]];
        foreach ($steps as $name => [$changes, $stock, $movement]) {
            $this->travel(1)->seconds();
            $this->submit("/$id/update", self::form(['sku' => 'W2'] + $changes))->assertOk()->assertJsonPath('data.stock', $stock);
            if ($movement !== null) {
                $expected[] = $movement;
            }
            $this->assertSame($expected, self::movements($id), $name);
        }
    }

    public function test_the_list_shows_costs_only_to_those_who_manage_the_shop_and_the_desk_cannot_write(): void
    {
        $whey = Product::factory()->gym($this->gym)->create(['name' => 'whey', 'stock' => 2, 'low_stock_at' => 2]);
        Product::factory()->gym($this->gym)->create(['name' => 'Bar', 'stock' => null]);
        Product::factory()->gym($this->gym)->create(['name' => 'Gone'])->delete();
        Product::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create(['name' => 'Theirs']);

        $owner = $this->send('GET', '/shop/products')->assertOk()->json('data');
        $this->assertSame(
            [['Bar', 2000, false], ['whey', 2000, true]],
            array_map(fn (array $p) => [$p['name'], $p['cost_price'], $p['low_stock']], $owner)
        );

        $tokens = Accounts::staffTokens($this->gym);
        $desk = Accounts::bearer($tokens['receptionist']);
        $seen = $this->getJson("/api/v1/gyms/{$this->gym->id}/shop/products", $desk)->assertOk()->json('data');
        $this->assertSame([null, null], array_column($seen, 'cost_price'));

        $refused = [
            $this->submit('', self::form(), $tokens['receptionist']),
            $this->submit("/{$whey->id}/update", self::form(), $tokens['receptionist']),
            $this->submit("/{$whey->id}/stock", ['change' => '1', 'reason' => 'purchase'], $tokens['receptionist']),
            $this->deleteJson("/api/v1/gyms/{$this->gym->id}/shop/products/{$whey->id}", [], $desk),
            $this->getJson("/api/v1/gyms/{$this->gym->id}/shop/movements", $desk),
        ];
        $this->assertSame([403, 403, 403, 403, 403], array_map(fn (TestResponse $r) => $r->getStatusCode(), $refused));
        $this->getJson("/api/v1/gyms/{$this->gym->id}/shop/products", Accounts::bearer($tokens['trainer']))->assertForbidden();
        $this->assertSame(['whey', 2], [$whey->refresh()->name, $whey->stock]);
    }

    public function test_another_gyms_product_is_not_found(): void
    {
        $theirs = Product::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        $answers = [
            $this->submit("/{$theirs->id}/update", self::form(['name' => 'Mine'])),
            $this->submit("/{$theirs->id}/stock", ['change' => '-1', 'reason' => 'lost']),
            $this->send('DELETE', "/shop/products/{$theirs->id}"),
        ];
        $this->assertSame([404, 404, 404], array_map(fn (TestResponse $r) => $r->getStatusCode(), $answers));
        $theirs->refresh();
        $this->assertSame(['Whey 1 kg', 10, false], [$theirs->name, $theirs->stock, $theirs->trashed()]);
    }

    public function test_a_deleted_product_leaves_the_list_and_keeps_its_movements(): void
    {
        $id = $this->submit('', self::form(['stock' => '5']))->json('data.id');

        $this->send('DELETE', "/shop/products/$id")->assertOk()->assertExactJson(['data' => null]);

        $this->assertSame([], $this->send('GET', '/shop/products')->json('data'));
        $this->assertSame('Whey 2 kg', Product::withTrashed()->find($id)->name);
        $this->assertSame('Whey 2 kg', $this->send('GET', '/shop/movements')->json('data.0.product.name'));
        $this->send('DELETE', "/shop/products/$id")->assertNotFound();
        $this->submit("/$id/update", self::form())->assertNotFound();
    }

    public function test_a_photo_is_stored_under_a_name_of_the_server_replaced_and_removed(): void
    {
        $png = UploadedFile::fake()->createWithContent('../../evil name.php.jpg', self::PNG . str_repeat("\0", 64));

        // A refused form leaves no file behind.
        $this->submit('', self::form(['price' => '', 'image' => $png]))->assertStatus(422);
        $this->assertSame([], Storage::disk('public')->allFiles());

        $created = $this->submit('', self::form(['image' => $png]))->assertCreated()->json('data');
        $first = Product::query()->find($created['id'])->image;
        $this->assertMatchesRegularExpression('#^products/[A-Za-z0-9]{40}\.png$#D', $first);
        $this->assertSame(asset('storage/' . $first), $created['image']);

        $jpeg = UploadedFile::fake()->createWithContent('shelf.png', self::JPEG . str_repeat("\0", 64));
        $this->submit("/{$created['id']}/update", self::form(['image' => $jpeg]))->assertOk();
        $second = Product::query()->find($created['id'])->image;
        $this->assertMatchesRegularExpression('#^products/[A-Za-z0-9]{40}\.jpg$#D', $second);
        $this->assertSame([$second], Storage::disk('public')->allFiles());

        // Not an image: refused, the photo kept.
        $script = UploadedFile::fake()->createWithContent('p.jpg', "<?php echo 1; ?>")->mimeType('image/jpeg');
        $this->submit("/{$created['id']}/update", self::form(['image' => $script]))->assertStatus(422)->assertJsonStructure(['errors' => ['image']]);
        // An edit without a photo keeps it.
        $this->submit("/{$created['id']}/update", self::form(['name' => 'Whey 2.2 kg']))->assertOk()->assertJsonPath('data.image', asset('storage/' . $second));
        $this->assertSame([$second], Storage::disk('public')->allFiles());

        $this->submit("/{$created['id']}/update", self::form(['remove_image' => '1']))->assertOk()->assertJsonPath('data.image', null);
        $this->assertSame([], Storage::disk('public')->allFiles());
        $this->assertNull(DB::table('products')->where('id', $created['id'])->value('image'));
    }
}

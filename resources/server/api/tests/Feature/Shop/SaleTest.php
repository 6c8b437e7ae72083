<?php

namespace Tests\Feature\Shop;

use App\Models\Debt;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Payment;
use App\Models\Product;
use App\Models\ShopOrder;
use App\Models\ShopOrderItem;
use App\Models\StockMovement;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

/**
 * Sales at the desk: the amounts worked out from the catalogue, the stock
 * taken, the payment and the debt, all or nothing.
 */
class SaleTest extends TestCase
{
    use RefreshDatabase;
    use OwnsGymWithMember;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember(['full_name' => 'Amine Haddad']);
    }

    /** A sale paid in cash unless the body says otherwise, as the owner unless $headers sign in someone else. */
    private function sell(array $body, array $headers = []): TestResponse
    {
        return $this->json('POST', "/api/v1/gyms/{$this->gym->id}/shop/orders", $body + ['payment_method' => 'cash'], $headers + $this->bearer());
    }

    /** A request to the gym's routes as its receptionist (sell_products, not manage_shop). */
    private function asReceptionist(): array
    {
        return ['Authorization' => 'Bearer ' . Accounts::staffTokens($this->gym)['receptionist']];
    }

    private function product(array $attributes = []): Product
    {
        return Product::factory()->gym($this->gym)->create($attributes);
    }

    /** How many rows the sale writes, per table. */
    private function written(): array
    {
        return [
            'orders' => ShopOrder::query()->count(),
            'items' => ShopOrderItem::query()->count(),
            'movements' => StockMovement::query()->count(),
            'payments' => Payment::query()->count(),
            'debts' => Debt::query()->count(),
        ];
    }

    private const NOTHING = ['orders' => 0, 'items' => 0, 'movements' => 0, 'payments' => 0, 'debts' => 0];

    public function test_a_sale_records_the_order_its_lines_the_stock_and_the_payment_in_the_open_session(): void
    {
        $session = $this->send('POST', '/shop/cash/open', ['opening_float' => 1000])->assertCreated()->json('data.id');
        $whey = $this->product(['name' => 'Whey 1 kg', 'price' => 3000, 'cost_price' => 2000, 'stock' => 10]);
        $water = $this->product(['name' => 'Water', 'price' => 50, 'cost_price' => null, 'stock' => null]);

        $order = $this->sell([
            'items' => [['product_id' => $whey->id, 'quantity' => 2], ['product_id' => $water->id, 'quantity' => 3]],
            'cash_received' => 7000,
            'note' => '  Paid at the bar ',
        ])->assertCreated()->json('data');

        $this->assertSame([1, 'desk', 'completed'], [$order['number'], $order['source'], $order['status']]);
        $this->assertSame([6150, 0, 6150, 6150, 'cash', 7000, 0], [$order['subtotal'], $order['discount'], $order['total'], $order['amount_paid'], $order['payment_method'], $order['cash_received'], $order['refunded_amount']]);
        $this->assertSame('Paid at the bar', $order['note']);
        $this->assertSame('2026-03-15T11:00:00Z', $order['completed_at']);
        $this->assertSame(['name' => DB::table('users')->where('id', $this->gym->staff()->value('user_id'))->value('name')], $order['recorded_by']);
        $this->assertNull($order['member']);
        $this->assertSame([
            ['Whey 1 kg', 2, 'piece', 3000, 6000, 0],
            ['Water', 3, 'piece', 50, 150, 0],
        ], array_map(static fn (array $i) => [$i['name'], $i['quantity'], $i['unit'], $i['unit_price'], $i['total'], $i['refunded_quantity']], $order['items']));

        $this->assertSame(8, $whey->fresh()->stock);
        $this->assertNull($water->fresh()->stock);
        $movement = StockMovement::query()->sole();
        $this->assertSame([$whey->id, 'sale', -2, 8, $order['id']], [$movement->product_id, $movement->reason, $movement->change, $movement->stock_after, $movement->shop_order_id]);
        $payment = Payment::query()->sole();
        $this->assertSame(
            [6150, 'shop', 'cash', $order['id'], $session, 'Shop sale #1', 'DZD', null],
            [$payment->amount, $payment->source, $payment->payment_method, $payment->shop_order_id, $payment->cash_session_id, $payment->description, $payment->currency, $payment->gym_member_id]
        );
        $item = ShopOrderItem::query()->where('name', 'Whey 1 kg')->sole();
        $this->assertSame([2000, 0], [$item->cost_price, $item->position]);
        $this->assertSame($session, ShopOrder::query()->sole()->cash_session_id);
    }

    public function test_the_lines_are_priced_from_the_catalogue_whatever_the_page_sends(): void
    {
        $whey = $this->product(['price' => 3000]);

        $order = $this->sell([
            'items' => [['product_id' => $whey->id, 'quantity' => 1, 'total' => 1, 'name' => 'Cheap']],
            'subtotal' => 1, 'total' => 1,
        ])->assertCreated()->json('data');

        $this->assertSame([3000, 3000, 3000], [$order['items'][0]['total'], $order['total'], $order['amount_paid']]);
        $this->assertSame('Whey 1 kg', $order['items'][0]['name']);
        $this->assertSame(3000, Payment::query()->sole()->amount);
    }

    public function test_a_sale_with_the_drawer_closed_names_no_session(): void
    {
        $this->sell(['items' => [['product_id' => $this->product()->id, 'quantity' => 1]], 'payment_method' => 'card'])->assertCreated()
            ->assertJsonPath('data.cash_received', null);

        $this->assertNull(Payment::query()->sole()->cash_session_id);
        $this->assertSame('card', Payment::query()->sole()->payment_method);
    }

    public function test_only_a_shop_manager_changes_prices_or_gives_a_discount(): void
    {
        $whey = $this->product(['price' => 3000, 'stock' => 10]);
        $line = ['product_id' => $whey->id, 'quantity' => 2];

        foreach (['a price' => ['items' => [$line + ['unit_price' => 1000]]], 'a discount' => ['items' => [$line], 'discount' => 100]] as $case => $body) {
            $this->sell($body, $this->asReceptionist())->assertForbidden()->assertJsonPath('code', 'price_override_forbidden');
            $this->assertSame(self::NOTHING, $this->written(), $case);
        }
        // A receptionist's plain sale (a zero discount is no discount) goes through.
        $this->sell(['items' => [$line], 'discount' => 0], $this->asReceptionist())->assertCreated();

        $order = $this->sell(['items' => [$line + ['unit_price' => 2500.5], ['product_id' => $whey->id, 'quantity' => 1]], 'discount' => 1000])
            ->assertCreated()->json('data');
        $this->assertSame([2500.5, 5001, 3000, 3000], [$order['items'][0]['unit_price'], $order['items'][0]['total'], $order['items'][1]['unit_price'], $order['items'][1]['total']]);
        $this->assertSame([8001, 1000, 7001, 7001], [$order['subtotal'], $order['discount'], $order['total'], $order['amount_paid']]);
        // Two lines of one product take their sum from its stock in one movement.
        $this->assertSame(5, $whey->fresh()->stock);
        $this->assertSame([-2, -3], StockMovement::query()->orderBy('stock_after', 'desc')->pluck('change')->all());
    }

    public function test_a_discount_above_the_subtotal_is_refused(): void
    {
        $this->sell(['items' => [['product_id' => $this->product(['price' => 300])->id, 'quantity' => 2]], 'discount' => 600.01])
            ->assertStatus(422)->assertJsonPath('code', 'validation_failed')
            ->assertJsonPath('errors.discount.0', 'The discount is more than the subtotal.');
        $this->assertSame(self::NOTHING, $this->written());

        $this->sell(['items' => [['product_id' => $this->product(['price' => 300])->id, 'quantity' => 2]], 'discount' => 600])
            ->assertCreated()->assertJsonPath('data.total', 0);
        $this->assertSame(0, Payment::query()->count());
    }

    public function test_a_weighed_line_costs_its_grams_at_the_price_per_kg_to_the_cent(): void
    {
        $nuts = $this->product(['name' => 'Almonds', 'unit' => 'kg', 'price' => 3000, 'stock' => 5000]);
        $odd = $this->product(['name' => 'Dates', 'unit' => 'kg', 'price' => 0.05, 'stock' => null]);

        $order = $this->sell(['items' => [
            ['product_id' => $nuts->id, 'quantity' => 750],
            ['product_id' => $nuts->id, 'quantity' => 333],
            // 0.05 a kg for 10 g is half a cent: rounded away from zero.
            ['product_id' => $odd->id, 'quantity' => 100],
        ]])->assertCreated()->json('data');

        $this->assertSame([2250, 999, 0.01], array_column($order['items'], 'total'));
        $this->assertSame([750, 'kg'], [$order['items'][0]['quantity'], $order['items'][0]['unit']]);
        $this->assertSame(3249.01, $order['total']);
        $this->assertSame(5000 - 1083, $nuts->fresh()->stock);
    }

    public function test_quantities_and_products_outside_the_limits_are_field_errors(): void
    {
        $piece = $this->product(['stock' => null]);
        $weighed = $this->product(['unit' => 'kg', 'stock' => null]);
        $hidden = $this->product(['is_active' => false]);
        $deleted = $this->product();
        $deleted->delete();
        $elsewhere = Product::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create();

        $cases = [
            [$piece, 100, null],
            [$piece, 101, 'A line holds 1 to 100 pieces.'],
            [$piece, 0, 'quantity'],
            [$piece, 1.5, 'quantity'],
            [$weighed, 100000, null],
            [$weighed, 100001, 'A weighed line holds 1 g to 100 kg.'],
        ];
        foreach ($cases as [$product, $quantity, $error]) {
            $answer = $this->sell(['items' => [['product_id' => $product->id, 'quantity' => $quantity]]]);
            if ($error === null) {
                $answer->assertCreated();
            } else {
                $answer->assertStatus(422);
                $this->assertStringContainsString($error, $answer->json('errors')['items.0.quantity'][0], "$quantity of {$product->unit}");
            }
        }

        foreach (['hidden' => $hidden->id, 'deleted' => $deleted->id, "another gym's" => $elsewhere->id, 'not an id' => 'abc'] as $case => $id) {
            $this->sell(['items' => [['product_id' => $piece->id, 'quantity' => 1], ['product_id' => $id, 'quantity' => 1]]])
                ->assertStatus(422)->assertJsonPath('errors', ['items.1.product_id' => ['This product is no longer on sale.']]);
        }
        $this->sell(['items' => []])->assertStatus(422)->assertJsonValidationErrors('items');
        $this->sell(['items' => array_fill(0, 101, ['product_id' => $piece->id, 'quantity' => 1])])->assertStatus(422)->assertJsonValidationErrors('items');
        $this->sell(['items' => [['product_id' => $piece->id, 'quantity' => 1]], 'payment_method' => 'cheque'])->assertStatus(422)->assertJsonValidationErrors('payment_method');
        $this->assertSame(2, ShopOrder::query()->count());
    }

    public function test_the_last_unit_goes_to_one_sale_only(): void
    {
        $bar = $this->product(['name' => 'Protein bar', 'stock' => 1]);
        $line = ['items' => [['product_id' => $bar->id, 'quantity' => 1]]];

        $this->sell($line)->assertCreated();
        $this->sell($line)->assertStatus(422)->assertJsonPath('code', 'out_of_stock')
            ->assertJsonPath('errors', ['items.0.quantity' => ['Only 0 left in stock.']]);

        $this->assertSame(0, $bar->fresh()->stock);
        $this->assertSame([1, 1, 1], [ShopOrder::query()->count(), StockMovement::query()->count(), Payment::query()->count()]);
    }

    public function test_stock_taken_by_another_desk_after_the_catalogue_was_read_refuses_the_whole_sale(): void
    {
        $bar = $this->product(['name' => 'Protein bar', 'stock' => 3]);
        $nuts = $this->product(['name' => 'Almonds', 'unit' => 'kg', 'stock' => 5000]);
        $other = $this->product(['name' => 'Shaker', 'stock' => 5]);
        // Another desk sells the bars between this sale's reading of the products and its taking of the stock.
        $taken = false;
        Product::retrieved(static function (Product $product) use (&$taken): void {
            if (! $taken) {
                $taken = true;
                DB::table('products')->where('name', 'Protein bar')->update(['stock' => 1]);
                DB::table('products')->where('name', 'Almonds')->update(['stock' => 1500]);
            }
        });

        $this->sell(['items' => [
            ['product_id' => $other->id, 'quantity' => 2],
            ['product_id' => $bar->id, 'quantity' => 1],
            ['product_id' => $nuts->id, 'quantity' => 2000],
            ['product_id' => $bar->id, 'quantity' => 1],
        ]])->assertStatus(422)->assertJsonPath('code', 'out_of_stock')->assertJsonPath('errors', [
            'items.1.quantity' => ['Only 1 left in stock.'],
            'items.2.quantity' => ['Only 1.5 kg left in stock.'],
            'items.3.quantity' => ['Only 1 left in stock.'],
        ]);

        $this->assertSame(self::NOTHING, $this->written());
        $this->assertSame([5, 1, 1500], [$other->fresh()->stock, $bar->fresh()->stock, $nuts->fresh()->stock]);
    }

    public function test_a_repeated_idempotency_key_records_one_sale(): void
    {
        $whey = $this->product(['stock' => 10]);
        $body = ['items' => [['product_id' => $whey->id, 'quantity' => 2]]];
        $key = ['Idempotency-Key' => 'sale-7f3c9a'];

        $first = $this->sell($body, $key)->assertCreated();
        $again = $this->sell($body, $key)->assertCreated()->assertHeader('Idempotent-Replayed', 'true');

        $this->assertSame($first->json('data'), $again->json('data'));
        $this->assertSame([1, 1, 1], [ShopOrder::query()->count(), Payment::query()->count(), StockMovement::query()->count()]);
        $this->assertSame(8, $whey->fresh()->stock);
    }

    public function test_a_member_pays_part_now_and_owes_the_rest(): void
    {
        $whey = $this->product(['price' => 2000]);

        $order = $this->sell(['items' => [['product_id' => $whey->id, 'quantity' => 1]], 'gym_member_id' => $this->member->id, 'amount_paid' => 500, 'payment_method' => 'baridimob'])
            ->assertCreated()->json('data');

        $this->assertSame(['id' => $this->member->id, 'full_name' => 'Amine Haddad'], $order['member']);
        $this->assertSame([2000, 500], [$order['total'], $order['amount_paid']]);
        $payment = Payment::query()->sole();
        $this->assertSame([500, $this->member->id, 'baridimob'], [$payment->amount, $payment->gym_member_id, $payment->payment_method]);
        $debt = Debt::query()->sole();
        $this->assertSame(
            [1500, 0, 1500, $this->member->id, $order['id'], 'Shop sale #1', null],
            [$debt->amount, $debt->paid_amount, $debt->remaining, $debt->gym_member_id, $debt->shop_order_id, $debt->description, $debt->settled_at]
        );

        // All on credit: no payment, one debt of the whole total.
        $this->sell(['items' => [['product_id' => $whey->id, 'quantity' => 1]], 'gym_member_id' => $this->member->id, 'amount_paid' => 0])->assertCreated();
        $this->assertSame([1, 2], [Payment::query()->count(), Debt::query()->count()]);
        // A member paying in full (no amount given) owes nothing.
        $this->sell(['items' => [['product_id' => $whey->id, 'quantity' => 1]], 'gym_member_id' => $this->member->id])->assertCreated();
        $this->assertSame([2, 2], [Payment::query()->count(), Debt::query()->count()]);
    }

    public function test_credit_and_cash_received_are_checked_against_what_is_paid(): void
    {
        $whey = $this->product(['price' => 2000]);
        $line = ['items' => [['product_id' => $whey->id, 'quantity' => 1]]];
        $binned = Member::factory()->gym($this->gym)->binned()->create();

        $cases = [
            'credit without a member' => [['amount_paid' => 500], 'amount_paid', 'Only a member can pay part now and owe the rest: choose the member first.'],
            'more than the total' => [['gym_member_id' => $this->member->id, 'amount_paid' => 2000.01], 'amount_paid', 'The amount paid is more than the total.'],
            'a member in the bin' => [['gym_member_id' => $binned->id], 'gym_member_id', 'This member does not exist or was deleted.'],
            'cash short of the total' => [['cash_received' => 1999.99], 'cash_received', 'The cash received is less than the amount to pay.'],
            'cash short of the part paid' => [['gym_member_id' => $this->member->id, 'amount_paid' => 500, 'cash_received' => 400], 'cash_received', 'The cash received is less than the amount to pay.'],
        ];
        foreach ($cases as $case => [$body, $field, $message]) {
            $this->sell($line + $body)->assertStatus(422)->assertJsonPath('errors', [$field => [$message]]);
            $this->assertSame(self::NOTHING, $this->written(), $case);
        }

        // Cash covering the part paid is enough; the cash received of a card payment is not kept.
        $this->sell($line + ['gym_member_id' => $this->member->id, 'amount_paid' => 500, 'cash_received' => 500])->assertCreated()->assertJsonPath('data.cash_received', 500);
        $this->sell($line + ['payment_method' => 'card', 'cash_received' => 100])->assertCreated()->assertJsonPath('data.cash_received', null);
    }

    public function test_order_numbers_run_per_gym(): void
    {
        $other = Accounts::user();
        $otherGym = Accounts::gym($other, 'owner', 'Other gym');
        $otherToken = Accounts::token($other);
        $here = $this->product(['stock' => null]);
        $there = Product::factory()->gym($otherGym)->untracked()->create();

        $numbers = [];
        foreach ([[$this->gym, $here, $this->bearer()], [$this->gym, $here, $this->bearer()], [$otherGym, $there, Accounts::bearer($otherToken)], [$this->gym, $here, $this->bearer()]] as [$gym, $product, $auth]) {
            /** @var Gym $gym */
            $numbers[] = $this->json('POST', "/api/v1/gyms/{$gym->id}/shop/orders", ['items' => [['product_id' => $product->id, 'quantity' => 1]], 'payment_method' => 'cash'], $auth)
                ->assertCreated()->json('data.number');
        }

        $this->assertSame([1, 2, 1, 3], $numbers);
    }
}

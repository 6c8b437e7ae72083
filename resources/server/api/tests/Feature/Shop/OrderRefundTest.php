<?php

namespace Tests\Feature\Shop;

use App\Models\Debt;
use App\Models\Product;
use App\Models\ShopOrder;
use App\Models\ShopOrderItem;
use App\Models\ShopRefund;
use App\Models\StockMovement;
use Database\Factories\ShopOrderFactory;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

/**
 * Goods brought back on a sale: their value after the sale's discount, the
 * member's debt of the sale canceled first, the money handed back, the
 * goods back on the shelf, and never more than was sold.
 */
class OrderRefundTest extends TestCase
{
    use RefreshDatabase;
    use OwnsGymWithMember;

    private Product $whey;

    private Product $shaker;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember();
        $this->whey = Product::factory()->gym($this->gym)->create(['name' => 'Whey 1 kg', 'price' => 1000, 'stock' => 8]);
        $this->shaker = Product::factory()->gym($this->gym)->create(['name' => 'Shaker', 'price' => 1000, 'stock' => 3]);
    }

    /** A desk sale of one whey and one shaker at 1000 each with a discount of 200: total 1800. */
    private function discountedSale(array $attributes = []): ShopOrder
    {
        return ShopOrderFactory::new()->gym($this->gym)->completed([[$this->whey, 1], [$this->shaker, 1]], 200)->create($attributes);
    }

    private function item(ShopOrder $order, string $name): ShopOrderItem
    {
        return ShopOrderItem::query()->where('shop_order_id', $order->id)->where('name', $name)->sole();
    }

    /**
     * A refund as the owner, or as whoever $headers sign in.
     *
     * @param  array<string, int>  $quantities  item id => quantity
     */
    private function refund(ShopOrder $order, array $quantities, array $more = [], ?array $headers = null): TestResponse
    {
        $items = [];
        foreach ($quantities as $id => $quantity) {
            $items[] = ['item_id' => $id, 'quantity' => $quantity];
        }

        return $this->json('POST', "/api/v1/gyms/{$this->gym->id}/shop/orders/{$order->id}/refund", ['items' => $items] + $more + ['restock' => true, 'reason' => null], $headers ?? $this->bearer());
    }

    public function test_the_value_shares_out_the_discount_and_is_handed_back(): void
    {
        $sale = $this->discountedSale();
        $user = $this->gym->staff()->value('user_id');

        $this->refund($sale, [$this->item($sale, 'Whey 1 kg')->id => 1], ['reason' => 'Wrong flavour', 'restock' => false])->assertOk()
            ->assertExactJson(['data' => ['money_back' => 900, 'debt_canceled' => 0]]);

        $refund = ShopRefund::query()->sole();
        $this->assertSame(
            [$sale->id, 900, 900, 0, 'cash', false, 'Wrong flavour', $user, '2026-03-15 11:00:00'],
            [$refund->shop_order_id, $refund->value, $refund->amount, $refund->debt_canceled, $refund->payment_method, $refund->restock, $refund->reason, $refund->recorded_by, $refund->created_at->format('Y-m-d H:i:s')]
        );
        $this->assertSame(900, $sale->refresh()->refunded_amount);
        $this->assertSame([1, 0], [$this->item($sale, 'Whey 1 kg')->refunded_quantity, $this->item($sale, 'Shaker')->refunded_quantity]);
        // Kept off the shelf.
        $this->assertSame([8, 0], [$this->whey->fresh()->stock, StockMovement::query()->count()]);
        $this->send('GET', '/shop/orders?status=completed')->assertOk()->assertJsonPath('data.0.refunded_amount', 900)
            ->assertJsonPath('data.0.items.0.refunded_quantity', 1);
    }

    public function test_a_members_open_debt_of_the_sale_is_canceled_before_money_is_handed_back(): void
    {
        $sale = $this->discountedSale(['gym_member_id' => $this->member->id, 'amount_paid' => 500]);
        $debt = Debt::factory()->member($this->member)->create(['shop_order_id' => $sale->id, 'amount' => 1300, 'remaining' => 1300]);
        $other = Debt::factory()->member($this->member)->create(['amount' => 700, 'remaining' => 700]);

        $this->refund($sale, [$this->item($sale, 'Whey 1 kg')->id => 1])->assertOk()
            ->assertExactJson(['data' => ['money_back' => 0, 'debt_canceled' => 900]]);
        $this->assertSame([400, 0, 400, null], [$debt->fresh()->amount, $debt->fresh()->paid_amount, $debt->fresh()->remaining, $debt->fresh()->settled_at]);

        // The rest of the debt goes, then money comes back; the sale is refunded in full.
        $this->refund($sale, [$this->item($sale, 'Shaker')->id => 1])->assertOk()
            ->assertExactJson(['data' => ['money_back' => 500, 'debt_canceled' => 400]]);
        $debt->refresh();
        $this->assertSame([0, 0, '2026-03-15 11:00:00'], [$debt->amount, $debt->remaining, $debt->settled_at?->format('Y-m-d H:i:s')]);
        $this->assertSame([700, null], [$other->fresh()->remaining, $other->fresh()->settled_at]);
        $this->assertSame(1800, $sale->refresh()->refunded_amount);
        $this->assertSame([[900, 0, 900], [900, 500, 400]], ShopRefund::query()->orderBy('amount')->get()->map(static fn ($r) => [$r->value, $r->amount, $r->debt_canceled])->all());
        // What the member owes now is the other debt only.
        $this->send('POST', "/members/{$this->member->id}/debts/pay", ['amount' => 701, 'payment_method' => 'cash'])->assertStatus(422)->assertJsonPath('code', 'payment_exceeds_debt');
    }

    public function test_a_line_gives_back_no_more_than_is_left_of_it(): void
    {
        $nuts = Product::factory()->gym($this->gym)->weighed(1000)->create(['name' => 'Almonds', 'price' => 2000]);
        $sale = ShopOrderFactory::new()->gym($this->gym)->completed([[$this->whey, 2], [$nuts, 750]])->create();
        $whey = $this->item($sale, 'Whey 1 kg')->id;
        $almonds = $this->item($sale, 'Almonds')->id;

        $this->refund($sale, [$whey => 1, $almonds => 250])->assertOk()->assertJsonPath('data.money_back', 1500);

        $cases = [
            'the second whey, twice' => [[$whey => 2], ['items.0.quantity' => ['Only 1 can be returned.']]],
            'more almonds than are left' => [[$whey => 1, $almonds => 501], ['items.1.quantity' => ['Only 500 g can be returned.']]],
            "another sale's line" => [[$this->item($this->discountedSale(), 'Shaker')->id => 1], ['items.0.item_id' => ['This line is not part of this sale.']]],
        ];
        foreach ($cases as $case => [$quantities, $errors]) {
            $this->assertSame($errors, $this->refund($sale, $quantities)->assertStatus(422)->json('errors'), $case);
        }
        $this->send('POST', "/shop/orders/{$sale->id}/refund", ['items' => [['item_id' => $whey, 'quantity' => 1], ['item_id' => strtoupper($whey), 'quantity' => 1]], 'restock' => true])
            ->assertStatus(422)->assertJsonValidationErrors('items.1.item_id');
        $this->refund($sale, [$whey => 0])->assertStatus(422)->assertJsonValidationErrors('items.0.quantity');
        $this->send('POST', "/shop/orders/{$sale->id}/refund", ['items' => [], 'restock' => true])->assertStatus(422)->assertJsonValidationErrors('items');
        $this->assertSame(1, ShopRefund::query()->count());

        // What is left goes back, and then the sale takes no more.
        $this->refund($sale, [$whey => 1, $almonds => 500])->assertOk()->assertJsonPath('data.money_back', 2000);
        $this->refund($sale, [$whey => 1])->assertStatus(422)->assertJsonPath('code', 'order_fully_refunded');
        $this->assertSame([2, 750], [$this->item($sale, 'Whey 1 kg')->refunded_quantity, $this->item($sale, 'Almonds')->refunded_quantity]);
    }

    public function test_a_refund_of_another_desk_that_lands_first_is_counted(): void
    {
        $sale = $this->discountedSale();
        $shaker = $this->item($sale, 'Shaker')->id;
        // Another desk gives the shaker back while this refund waits for the sale's row.
        $raced = false;
        DB::listen(static function ($query) use (&$raced, $shaker): void {
            if (! $raced && str_starts_with($query->sql, 'select') && str_contains($query->sql, 'from "shop_orders"')) {
                $raced = true;
                DB::table('shop_order_items')->where('id', $shaker)->update(['refunded_quantity' => 1]);
            }
        });

        $this->refund($sale, [$shaker => 1])->assertStatus(422)->assertJsonPath('errors', ['items.0.quantity' => ['Only 0 can be returned.']]);
        $this->assertTrue($raced);
        $this->assertSame([0, 0, 3], [ShopRefund::query()->count(), $sale->refresh()->refunded_amount, $this->shaker->fresh()->stock]);
    }

    public function test_refunds_in_parts_add_up_to_the_total(): void
    {
        // Thirds of 2000 and of 1000 fall between cents: one rounds up, the other down.
        foreach ([1000 => [666.67, 666.67, 666.66], 2000 => [333.33, 333.33, 333.34]] as $discount => $expected) {
            $sale = ShopOrderFactory::new()->gym($this->gym)->completed([[$this->whey, 3]], $discount)->create();
            $whey = $this->item($sale, 'Whey 1 kg')->id;

            $given = [];
            foreach ([1, 1, 1] as $quantity) {
                $given[] = $this->refund($sale, [$whey => $quantity])->assertOk()->json('data.money_back');
            }

            $this->assertSame($expected, $given, "discount $discount");
            $this->assertSame(3000 - $discount, $sale->refresh()->refunded_amount);
        }
    }

    public function test_restocking_puts_counted_goods_back_with_a_refund_movement(): void
    {
        $water = Product::factory()->gym($this->gym)->untracked()->create(['name' => 'Water', 'price' => 50]);
        $sale = ShopOrderFactory::new()->gym($this->gym)->completed([[$this->whey, 2], [$water, 4], [$this->whey, 1]])->create();
        $this->whey->delete();
        $lines = ShopOrderItem::query()->where('shop_order_id', $sale->id)->orderBy('position')->pluck('id')->all();

        $this->refund($sale, [$lines[0] => 2, $lines[1] => 4, $lines[2] => 1])->assertOk();

        $movement = StockMovement::query()->sole();
        $this->assertSame([$this->whey->id, 'refund', 3, 11, $sale->id], [$movement->product_id, $movement->reason, $movement->change, $movement->stock_after, $movement->shop_order_id]);
        $this->assertNull($water->fresh()->stock);
        $this->assertTrue(ShopRefund::query()->sole()->restock);
    }

    public function test_only_a_completed_sale_is_refunded_and_only_by_a_shop_manager(): void
    {
        $pending = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 1]])->create();
        $canceled = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 1]])->create(['status' => ShopOrder::CANCELED, 'canceled_at' => Carbon::now()]);
        foreach ([$pending, $canceled] as $order) {
            $this->refund($order, [$this->item($order, 'Whey 1 kg')->id => 1])->assertStatus(409)->assertJsonPath('code', 'order_not_completed');
        }

        $sale = $this->discountedSale();
        $line = [$this->item($sale, 'Shaker')->id => 1];
        $tokens = Accounts::staffTokens($this->gym);
        $this->refund($sale, $line, [], ['Authorization' => 'Bearer ' . $tokens['receptionist']])->assertForbidden();
        $this->refund($sale, $line, [], ['Authorization' => 'Bearer ' . $tokens['manager']])->assertOk();
        $this->assertSame(1, ShopRefund::query()->count());
    }

    public function test_cash_handed_back_leaves_the_drawer(): void
    {
        Carbon::setTestNow('2026-03-15 08:00:00');
        $this->send('POST', '/shop/cash/open', ['opening_float' => 1000])->assertCreated();
        $cash = $this->send('POST', '/shop/orders', ['items' => [['product_id' => $this->whey->id, 'quantity' => 2]], 'payment_method' => 'cash'])->assertCreated()->json('data');
        $card = $this->send('POST', '/shop/orders', ['items' => [['product_id' => $this->whey->id, 'quantity' => 1]], 'payment_method' => 'card'])->assertCreated()->json('data');

        Carbon::setTestNow('2026-03-15 09:00:00');
        $this->send('POST', "/shop/orders/{$cash['id']}/refund", ['items' => [['item_id' => $cash['items'][0]['id'], 'quantity' => 1]], 'restock' => true])->assertOk();
        $this->send('POST', "/shop/orders/{$card['id']}/refund", ['items' => [['item_id' => $card['items'][0]['id'], 'quantity' => 1]], 'restock' => true])->assertOk();

        $this->send('GET', '/shop/cash')->assertOk()->assertJsonPath('data.figures.given_back', 1000)
            ->assertJsonPath('data.figures.expected', 1000 + 2000 - 1000);
        // A refund from before the drawer opened is not this drawer's.
        ShopRefund::query()->where('payment_method', 'cash')->update(['created_at' => '2026-03-15 07:00:00']);
        $this->send('GET', '/shop/cash')->assertOk()->assertJsonPath('data.figures.given_back', 0);
    }
}

<?php

namespace Tests\Feature\Shop;

use App\Models\Debt;
use App\Models\Payment;
use App\Models\Product;
use App\Models\ShopOrder;
use App\Models\StockMovement;
use Database\Factories\ShopOrderFactory;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

/**
 * Orders members place in the app: canceled while they wait, or handed
 * over against payment, which takes their stock, payment and debt by the
 * desk sale's rules.
 */
class OrderHandOverTest extends TestCase
{
    use RefreshDatabase;
    use OwnsGymWithMember;

    private Product $whey;

    private Product $nuts;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember(['full_name' => 'Amine Haddad']);
        $this->whey = Product::factory()->gym($this->gym)->create(['name' => 'Whey 1 kg', 'price' => 3000, 'stock' => 5]);
        $this->nuts = Product::factory()->gym($this->gym)->weighed(1000)->create(['name' => 'Almonds', 'price' => 2000]);
    }

    /** A member's app order: 2 whey and 500 g of almonds, 7000. */
    private function appOrder(array $attributes = []): ShopOrder
    {
        return ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 2], [$this->nuts, 500]])
            ->create($attributes + ['gym_member_id' => $this->member->id, 'created_at' => '2026-03-15 09:00:00']);
    }

    public function test_a_pending_order_is_canceled_with_its_reason_and_only_once(): void
    {
        $order = $this->appOrder();
        $walkIn = $this->appOrder(['gym_member_id' => null]);

        $this->send('POST', "/shop/orders/{$order->id}/cancel", ['reason' => '  Never came  '])->assertOk()->assertExactJson(['data' => null]);
        $this->send('POST', "/shop/orders/{$walkIn->id}/cancel", ['reason' => ''])->assertOk();

        $order->refresh();
        $this->assertSame([ShopOrder::CANCELED, 'Never came', '2026-03-15 11:00:00'], [$order->status, $order->cancel_reason, $order->canceled_at->format('Y-m-d H:i:s')]);
        $this->assertNull($walkIn->refresh()->cancel_reason);
        // It held no stock: nothing goes back.
        $this->assertSame([5, 1000, 0], [$this->whey->fresh()->stock, $this->nuts->fresh()->stock, StockMovement::query()->count()]);

        $sale = ShopOrderFactory::new()->gym($this->gym)->completed([[$this->whey, 1]])->create();
        foreach (['canceled' => $order, 'completed' => $sale] as $case => $done) {
            $this->send('POST', "/shop/orders/{$done->id}/cancel", [])->assertStatus(409)->assertJsonPath('code', 'order_not_pending');
        }
        $this->assertSame(ShopOrder::COMPLETED, $sale->refresh()->status);
        $this->send('POST', '/shop/orders/' . $order->id . '/cancel', ['reason' => str_repeat('x', 256)])->assertStatus(422)->assertJsonValidationErrors('reason');
        $this->send('POST', '/shop/orders/00000000-0000-4000-8000-000000000000/cancel', [])->assertNotFound()->assertJsonPath('code', 'not_found');
    }

    public function test_handing_over_takes_the_stock_the_payment_in_the_drawer_and_the_debt(): void
    {
        $session = $this->send('POST', '/shop/cash/open', ['opening_float' => 0])->assertCreated()->json('data.id');
        $order = $this->appOrder();

        $answer = $this->send('POST', "/shop/orders/{$order->id}/complete", ['amount_paid' => 500, 'payment_method' => 'cash'])->assertOk()->json('data');

        $this->assertSame([$order->id, 'app', 'completed', '2026-03-15T11:00:00Z', '2026-03-15T09:00:00Z'], [$answer['id'], $answer['source'], $answer['status'], $answer['completed_at'], $answer['created_at']]);
        $this->assertSame([7000, 500, 'cash', ['id' => $this->member->id, 'full_name' => 'Amine Haddad']], [$answer['total'], $answer['amount_paid'], $answer['payment_method'], $answer['member']]);
        $this->assertNotNull($answer['recorded_by']);
        $this->assertSame([3, 500], [$this->whey->fresh()->stock, $this->nuts->fresh()->stock]);
        $this->assertEqualsCanonicalizing(
            [['sale', -2, 3], ['sale', -500, 500]],
            StockMovement::query()->where('shop_order_id', $order->id)->get()->map(static fn ($m) => [$m->reason, $m->change, $m->stock_after])->all()
        );
        $payment = Payment::query()->sole();
        $this->assertSame(
            [500, 'shop', 'cash', $order->id, $session, $this->member->id, 'Shop sale #' . $order->number],
            [$payment->amount, $payment->source, $payment->payment_method, $payment->shop_order_id, $payment->cash_session_id, $payment->gym_member_id, $payment->description]
        );
        $debt = Debt::query()->sole();
        $this->assertSame([6500, 6500, $order->id, $this->member->id], [$debt->amount, $debt->remaining, $debt->shop_order_id, $debt->gym_member_id]);
        $this->assertSame($session, $order->refresh()->cash_session_id);
        $this->send('GET', '/shop/cash')->assertOk()->assertJsonPath('data.figures.expected', 500);

        // Handed over once only.
        $this->send('POST', "/shop/orders/{$order->id}/complete", ['payment_method' => 'cash'])->assertStatus(409)->assertJsonPath('code', 'order_not_pending');
        $this->assertSame([1, 1, 3], [Payment::query()->count(), Debt::query()->count(), $this->whey->fresh()->stock]);
    }

    public function test_without_a_member_the_total_is_paid_and_untracked_products_give_no_stock(): void
    {
        $water = Product::factory()->gym($this->gym)->untracked()->create(['name' => 'Water', 'price' => 50]);
        $first = ShopOrderFactory::new()->gym($this->gym)->pending([[$water, 3], [$this->whey, 1]])->create();
        $second = ShopOrderFactory::new()->gym($this->gym)->pending([[$water, 1]])->create();

        $this->send('POST', "/shop/orders/{$first->id}/complete", ['amount_paid' => null, 'payment_method' => 'card'])->assertOk()
            ->assertJsonPath('data.amount_paid', 3150)->assertJsonPath('data.member', null);
        // Paying the exact total is paying it.
        $this->send('POST', "/shop/orders/{$second->id}/complete", ['amount_paid' => 50, 'payment_method' => 'cash'])->assertOk();

        $this->assertSame([3150, 50], Payment::query()->orderByDesc('amount')->pluck('amount')->all());
        $this->assertSame(0, Debt::query()->count());
        $this->assertSame(['Whey 1 kg'], StockMovement::query()->join('products', 'products.id', '=', 'stock_movements.product_id')->pluck('products.name')->all());
    }

    public function test_what_cannot_be_handed_over_is_refused_and_nothing_is_written(): void
    {
        $scarce = Product::factory()->gym($this->gym)->create(['name' => 'Shaker', 'price' => 800, 'stock' => 1]);
        $short = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 1], [$scarce, 2]])->create(['gym_member_id' => $this->member->id]);
        $walkIn = $this->appOrder(['gym_member_id' => null]);
        $member = $this->appOrder();
        $desk = ShopOrderFactory::new()->gym($this->gym)->pending([[$this->whey, 1]])->create(['source' => 'desk']);
        $canceled = $this->appOrder(['status' => ShopOrder::CANCELED, 'canceled_at' => Carbon::now()]);
        $sold = ShopOrderFactory::new()->gym($this->gym)->completed([[$this->whey, 1]])->create(['source' => 'app']);

        $cases = [
            'not enough stock' => [$short, ['payment_method' => 'cash'], 422, 'out_of_stock', ['items.1.quantity' => ['Only 1 left in stock.']]],
            'credit without a member' => [$walkIn, ['amount_paid' => 100, 'payment_method' => 'cash'], 422, 'validation_failed',
                ['amount_paid' => ['Only a member can pay part now and owe the rest: choose the member first.']]],
            'more than the total' => [$member, ['amount_paid' => 7000.01, 'payment_method' => 'cash'], 422, 'validation_failed', ['amount_paid' => ['The amount paid is more than the total.']]],
            'a desk order' => [$desk, ['payment_method' => 'cash'], 409, 'order_not_pending', null],
            'a canceled order' => [$canceled, ['payment_method' => 'cash'], 409, 'order_not_pending', null],
            'a completed order' => [$sold, ['payment_method' => 'cash'], 409, 'order_not_pending', null],
        ];
        foreach ($cases as $case => [$order, $body, $status, $code, $errors]) {
            $answer = $this->send('POST', "/shop/orders/{$order->id}/complete", $body);
            $this->assertSame([$status, $code], [$answer->status(), $answer->json('code')], $case);
            if ($errors !== null) {
                $this->assertSame($errors, $answer->json('errors'), $case);
            }
            $this->assertSame($order->status, $order->fresh()->status, $case);
        }
        $this->send('POST', "/shop/orders/{$member->id}/complete", ['amount_paid' => -1, 'payment_method' => 'cheque'])->assertStatus(422)
            ->assertJsonValidationErrors(['amount_paid', 'payment_method']);

        $this->assertSame([0, 0, 0], [Payment::query()->count(), Debt::query()->count(), StockMovement::query()->count()]);
        $this->assertSame([5, 1], [$this->whey->fresh()->stock, $scarce->fresh()->stock]);
    }
}

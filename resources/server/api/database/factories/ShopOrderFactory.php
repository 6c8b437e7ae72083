<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\Product;
use App\Models\ShopOrder;
use App\Models\ShopOrderItem;
use App\Services\Shop\OrderLines;
use App\Services\Shop\ShopSale;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\Factory;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Shop orders for tests, made with ShopOrderFactory::new(); name the gym
 * with ->gym($gym). By default a desk sale completed now, paid in full in
 * cash, numbered after the gym's last order. Its lines come from
 * ->lines([[$product, $quantity], [$product, $quantity, $unitPrice]],
 * $discount), or the same list given to a state:
 *
 * - ->pending($lines): an order a member placed in the app, waiting to be
 *   handed over: nothing paid, no method, no stock taken;
 * - ->completed($lines, $discount): a sale paid in full (give amount_paid
 *   to leave a debt; the factory writes no payment, debt or movement).
 */
class ShopOrderFactory extends Factory
{
    protected $model = ShopOrder::class;

    public function definition(): array
    {
        return [
            'number' => static fn (array $order): int => 1 + (int) DB::table('shop_orders')->where('gym_id', $order['gym_id'])->max('number'),
            'source' => 'desk',
            'status' => ShopOrder::COMPLETED,
            'gym_member_id' => null,
            'cash_session_id' => null,
            'recorded_by' => null,
            'subtotal' => 0,
            'discount' => 0,
            'total' => 0,
            'amount_paid' => static fn (array $order) => $order['total'],
            'payment_method' => 'cash',
            'cash_received' => null,
            'refunded_amount' => 0,
            'note' => null,
            'cancel_reason' => null,
            'completed_at' => static fn () => Carbon::now(),
            'canceled_at' => null,
        ];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }

    /** @param list<array{0: Product, 1: int, 2?: int|float}> $lines */
    public function pending(array $lines = []): static
    {
        $factory = $this->state([
            'source' => 'app',
            'status' => ShopOrder::PENDING,
            'amount_paid' => 0,
            'payment_method' => null,
            'completed_at' => null,
        ]);

        return $lines === [] ? $factory : $factory->lines($lines);
    }

    /** @param list<array{0: Product, 1: int, 2?: int|float}> $lines */
    public function completed(array $lines = [], int|float $discount = 0): static
    {
        $factory = $this->state([
            'status' => ShopOrder::COMPLETED,
            'amount_paid' => static fn (array $order) => $order['total'],
            'payment_method' => 'cash',
            'completed_at' => static fn () => Carbon::now(),
        ]);

        return $lines === [] ? $factory : $factory->lines($lines, $discount);
    }

    /**
     * The order's lines, each [product, quantity (pieces or grams), unit
     * price (the product's when absent)], and its amounts worked out from
     * them as a sale does.
     *
     * @param list<array{0: Product, 1: int, 2?: int|float}> $lines
     */
    public function lines(array $lines, int|float $discount = 0): static
    {
        $rows = [];
        foreach (array_values($lines) as $position => $line) {
            [$product, $quantity] = $line;
            $price = Money::cents($line[2] ?? $product->price);
            $rows[] = ['product' => $product, 'quantity' => $quantity, 'price' => $price, 'total' => ShopSale::lineTotal($price, $quantity, $product->weighed()), 'position' => $position];
        }
        $subtotal = array_sum(array_column($rows, 'total'));
        $discountCents = Money::cents($discount);

        return $this->state([
            'subtotal' => Money::value($subtotal),
            'discount' => Money::value($discountCents),
            'total' => Money::value($subtotal - $discountCents),
        ])->afterCreating(static function (ShopOrder $order) use ($rows): void {
            foreach ($rows as $row) {
                ShopOrderItem::query()->create([
                    'gym_id' => $order->gym_id,
                    'shop_order_id' => $order->id,
                    'product_id' => $row['product']->id,
                    'name' => $row['product']->name,
                    'unit' => $row['product']->unit,
                    'quantity' => $row['quantity'],
                    'unit_price' => Money::value($row['price']),
                    'cost_price' => $row['product']->cost_price,
                    'total' => Money::value($row['total']),
                    'refunded_quantity' => 0,
                    'position' => $row['position'],
                ]);
            }
            OrderLines::stamp($order);
        });
    }
}

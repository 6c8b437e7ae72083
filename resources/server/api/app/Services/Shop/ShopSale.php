<?php

namespace App\Services\Shop;

use App\Exceptions\ApiException;
use App\Models\Debt;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Product;
use App\Models\ShopOrder;
use App\Models\ShopOrderItem;
use App\Services\Members\Payments;
use App\Support\Money;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * A sale of the shop: the order, its lines, the stock it takes, the payment
 * of what was paid now and the member's debt for the rest, all in one
 * transaction or nothing. A sale at the desk goes through sell(), the
 * hand-over of an app order through complete(); both take the stock and
 * the money through settle(). cancel() drops an app order that waits.
 *
 * - Only a user who manages the shop may sell a line at another price
 *   (`unit_price`) or give a `discount` other than 0, else
 *   "price_override_forbidden" (403).
 * - Each line names an active product of the gym that is not deleted; its
 *   quantity is 1 to 100 pieces, or 1 to 100000 grams for a product sold by
 *   weight.
 * - Amounts come from the catalogue, never from the page: the unit price is
 *   the product's (or the manager's `unit_price`); a line costs price ×
 *   quantity (÷ 1000 for grams at a price per kg), rounded to the cent half
 *   away from zero; subtotal = the lines' sum; the discount is at most the
 *   subtotal; total = subtotal − discount. A line keeps the product's name,
 *   unit and cost price as they were.
 * - Counted stock goes down through StockLedger, the quantities of one
 *   product summed over its lines; a product without enough is
 *   "out_of_stock" (422) with the error on each of its lines' quantity.
 * - Paid: the total, or, with a member, `amount_paid` (0 to the total) when
 *   given; without a member nothing can stay owed, so an `amount_paid`
 *   other than the total is refused. What is not paid becomes one debt of
 *   the member. `cash_received` (cash only) is at least the amount paid and
 *   kept on the order.
 * - The payment (source "shop") names the open cash session, or none when
 *   the drawer is closed.
 *
 * complete() hands over an order a member placed in the app: it was priced
 * when placed and took no stock then, so handing it over takes the stock of
 * its lines' products (as they are in the catalogue now) and the payment
 * and debt, by the same rules as a sale at the desk (settle()).
 *
 * Both stamp the order's lines with what the shop report adds them up by
 * (OrderLines). Field errors are 422 "validation_failed"; nothing is
 * written on any refusal.
 */
final class ShopSale
{
    public const MAX_PIECES = 100;

    public const MAX_GRAMS = 100000;

    /** decimal(12, 2) holds up to 9999999999.99. */
    private const MAX_CENTS = 999999999999;

    /**
     * @param  array<string, mixed>  $body  the validated body
     * @param  bool  $mayReprice  whether the user manages the shop (prices and discounts)
     */
    public function sell(Gym $gym, array $body, ?int $by, bool $mayReprice, ?DateTimeInterface $at = null): ShopOrder
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $lines = array_values($body['items'] ?? []);
        $discount = Money::cents($body['discount'] ?? null);

        $repriced = array_filter($lines, static fn ($line) => ($line['unit_price'] ?? null) !== null) !== [];
        if (! $mayReprice && ($repriced || $discount !== 0)) {
            throw new ApiException(403, 'price_override_forbidden', __('sales.errors.price_override_forbidden'));
        }

        $errors = [];
        $products = self::products($gym, $lines);
        $priced = [];
        foreach ($lines as $n => $line) {
            $product = $products[strtolower((string) $line['product_id'])] ?? null;
            if ($product === null) {
                $errors["items.$n.product_id"][] = __('sales.fields.productUnavailable');

                continue;
            }
            $quantity = (int) $line['quantity'];
            if ($quantity > ($product->weighed() ? self::MAX_GRAMS : self::MAX_PIECES)) {
                $errors["items.$n.quantity"][] = __($product->weighed() ? 'sales.fields.quantityGrams' : 'sales.fields.quantityPieces');

                continue;
            }
            $price = ($line['unit_price'] ?? null) !== null ? Money::cents($line['unit_price']) : Money::cents($product->price);
            $priced[$n] = ['product' => $product, 'quantity' => $quantity, 'price' => $price, 'total' => self::lineTotal($price, $quantity, $product->weighed())];
        }

        $member = null;
        if (($body['gym_member_id'] ?? null) !== null) {
            $member = Str::isUuid((string) $body['gym_member_id'])
                ? Member::query()->listed($gym)->whereKey(strtolower((string) $body['gym_member_id']))->first() : null;
            if ($member === null) {
                $errors['gym_member_id'][] = __('sales.fields.memberNotFound');
            }
        }

        $subtotal = array_sum(array_column($priced, 'total'));
        $total = $subtotal - $discount;
        $paid = $total;
        $method = (string) $body['payment_method'];
        $cashReceived = null;
        if ($errors === []) {
            if ($subtotal > self::MAX_CENTS) {
                $errors['items'][] = __('sales.fields.saleTooLarge');
            }
            if ($discount > $subtotal) {
                $errors['discount'][] = __('sales.fields.discountTooLarge');
            }
            [$paid, $error] = self::paid($member !== null, $total, $body['amount_paid'] ?? null);
            if ($error !== null) {
                $errors['amount_paid'][] = $error;
            }
            if ($method === 'cash' && ($body['cash_received'] ?? null) !== null) {
                $cashReceived = Money::cents($body['cash_received']);
                if ($cashReceived < $paid) {
                    $errors['cash_received'][] = __('sales.fields.cashReceivedTooLow');
                }
            }
        }
        if ($errors !== []) {
            throw new ApiException(422, 'validation_failed', __('sales.fields.invalid'), $errors);
        }

        $note = trim((string) ($body['note'] ?? ''));

        return DB::transaction(static function () use ($gym, $by, $now, $priced, $member, $subtotal, $discount, $total, $paid, $method, $cashReceived, $note): ShopOrder {
            $number = OrderNumbers::next($gym);
            $session = CashDrawer::openSession($gym);

            $order = new ShopOrder([
                'gym_id' => $gym->id,
                'number' => $number,
                'source' => 'desk',
                'status' => ShopOrder::COMPLETED,
                'gym_member_id' => $member?->id,
                'cash_session_id' => $session?->id,
                'recorded_by' => $by,
                'subtotal' => Money::value($subtotal),
                'discount' => Money::value($discount),
                'total' => Money::value($total),
                'amount_paid' => Money::value($paid),
                'payment_method' => $method,
                'cash_received' => $cashReceived !== null ? Money::value($cashReceived) : null,
                'refunded_amount' => 0,
                'note' => $note === '' ? null : $note,
                'cancel_reason' => null,
                'completed_at' => $now,
                'canceled_at' => null,
            ]);
            $order->created_at = $now;
            $order->updated_at = $now;
            $order->save();

            foreach (array_values($priced) as $position => $line) {
                $item = new ShopOrderItem([
                    'gym_id' => $gym->id,
                    'shop_order_id' => $order->id,
                    'product_id' => $line['product']->id,
                    'name' => $line['product']->name,
                    'unit' => $line['product']->unit,
                    'quantity' => $line['quantity'],
                    'unit_price' => Money::value($line['price']),
                    'cost_price' => $line['product']->cost_price,
                    'total' => Money::value($line['total']),
                    'refunded_quantity' => 0,
                    'position' => $position,
                ]);
                $item->created_at = $now;
                $item->updated_at = $now;
                $item->save();
            }
            OrderLines::stamp($order);

            self::settle($gym, $order, $priced, $by, $now);

            return $order;
        });
    }

    /**
     * Hands over a pending app order: its lines' products give their stock
     * ("sale" movements), the member pays `amount_paid` (0 to the total,
     * null: the total) and owes the rest; without a member the total is
     * paid. The order becomes completed, recorded by $by, in the open cash
     * session. Only a pending app order can be handed over, else
     * "order_not_pending" (409).
     *
     * @param  array{amount_paid?: mixed, payment_method: string}  $body  the validated body
     */
    public function complete(Gym $gym, string $orderId, array $body, ?int $by, ?DateTimeInterface $at = null): ShopOrder
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $method = (string) $body['payment_method'];

        return DB::transaction(static function () use ($gym, $orderId, $body, $by, $now, $method): ShopOrder {
            $order = self::lockOrder($gym, $orderId);
            if ($order->status !== ShopOrder::PENDING || $order->source !== 'app') {
                throw self::notPending();
            }

            $memberId = $order->gym_member_id;
            $total = Money::cents($order->total);
            [$paid, $error] = self::paid($memberId !== null, $total, $body['amount_paid'] ?? null);
            if ($error !== null) {
                throw new ApiException(422, 'validation_failed', __('sales.fields.invalid'), ['amount_paid' => [$error]]);
            }

            // The products as they are now, deleted ones too: the goods leave
            // the shelf whatever became of their catalogue entry.
            $items = ShopOrderItem::query()->where('gym_id', $gym->id)->where('shop_order_id', $order->id)->orderBy('position')->orderBy('id')->get()->values();
            $ids = $items->pluck('product_id')->filter()->unique()->values()->all();
            $products = $ids === [] ? collect() : Product::withTrashed()->where('gym_id', $gym->id)->whereIn('id', $ids)->get()->keyBy('id');
            $lines = [];
            foreach ($items as $n => $item) {
                $product = $item->product_id !== null ? $products->get($item->product_id) : null;
                if ($product !== null) {
                    $lines[$n] = ['product' => $product, 'quantity' => (int) $item->quantity];
                }
            }

            $session = CashDrawer::openSession($gym);
            $order->forceFill([
                'status' => ShopOrder::COMPLETED,
                'cash_session_id' => $session?->id,
                'recorded_by' => $by,
                'amount_paid' => Money::value($paid),
                'payment_method' => $method,
                'cash_received' => null,
                'completed_at' => $now,
            ])->save();
            OrderLines::stamp($order);

            self::settle($gym, $order, $lines, $by, $now);

            return $order;
        });
    }

    /**
     * Cancels a pending order (an app order nobody came for) with an
     * optional reason. An app order took no stock when it was placed (the
     * stock goes at the hand-over), so nothing goes back on the shelf, and
     * nothing was paid. Anything but a pending order is "order_not_pending"
     * (409).
     */
    public function cancel(Gym $gym, string $orderId, ?string $reason, ?DateTimeInterface $at = null): ShopOrder
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $reason = trim((string) $reason);

        return DB::transaction(static function () use ($gym, $orderId, $reason, $now): ShopOrder {
            $order = self::lockOrder($gym, $orderId);
            if ($order->status !== ShopOrder::PENDING) {
                throw self::notPending();
            }
            $order->forceFill(['status' => ShopOrder::CANCELED, 'canceled_at' => $now, 'cancel_reason' => $reason === '' ? null : $reason])->save();

            return $order;
        });
    }

    /** The gym's order $orderId, its row locked until the transaction ends; else "not_found" (404). */
    public static function lockOrder(Gym $gym, string $orderId): ShopOrder
    {
        return (Str::isUuid($orderId) ? ShopOrder::query()->where('gym_id', $gym->id)->whereKey(strtolower($orderId))->lockForUpdate()->first() : null)
            ?? throw new ApiException(404, 'not_found', __('sales.errors.order_not_found'));
    }

    public static function notPending(): ApiException
    {
        return new ApiException(409, 'order_not_pending', __('sales.errors.order_not_pending'));
    }

    /**
     * What is paid now, in cents, and the field error of `amount_paid`, if
     * any: the total when none is given; with a member 0 to the total;
     * without one only the total (nobody would owe the rest).
     *
     * @return array{int, ?string}
     */
    private static function paid(bool $withMember, int $total, mixed $amountPaid): array
    {
        if ($amountPaid === null) {
            return [$total, null];
        }
        $cents = Money::cents($amountPaid);
        if (! $withMember) {
            return $cents === $total ? [$total, null] : [$total, __('sales.fields.amountPaidNeedsMember')];
        }
        if ($cents > $total) {
            return [$total, __('sales.fields.amountPaidTooLarge')];
        }

        return [$cents, null];
    }

    /**
     * The one path of a sale's stock and money, for a desk sale and a
     * handed-over order alike: the lines' stock goes down, what the order
     * says was paid becomes a payment (source "shop", in the order's cash
     * session) and the rest one debt of the order's member. Call it inside
     * the transaction that writes the order, once its amounts, member,
     * method and session are set.
     *
     * @param  array<int, array{product: Product, quantity: int}>  $lines  by line index (for the field errors)
     */
    private static function settle(Gym $gym, ShopOrder $order, array $lines, ?int $by, Carbon $now): void
    {
        self::takeStock($gym, $lines, $order, $by, $now);

        $total = Money::cents($order->total);
        $paid = Money::cents($order->amount_paid);
        $description = 'Shop sale #' . $order->number;
        if ($paid > 0) {
            Payments::record(
                $gym,
                ['gym_member_id' => $order->gym_member_id, 'membership_id' => null, 'shop_order_id' => $order->id, 'cash_session_id' => $order->cash_session_id],
                $paid,
                'shop',
                (string) $order->payment_method,
                $description,
                $now,
                $by
            );
        }
        if ($total > $paid) {
            $debt = new Debt([
                'gym_id' => $gym->id,
                'gym_member_id' => $order->gym_member_id,
                'membership_id' => null,
                'shop_order_id' => $order->id,
                'amount' => Money::value($total - $paid),
                'paid_amount' => 0,
                'remaining' => Money::value($total - $paid),
                'description' => $description,
                'created_by' => $by,
            ]);
            $debt->created_at = $now;
            $debt->save();
        }
    }

    /** A line's total in cents: price × quantity, ÷ 1000 for grams at a price per kg, half away from zero. */
    public static function lineTotal(int $priceCents, int $quantity, bool $weighed): int
    {
        $cents = $priceCents * $quantity;
        if (! $weighed) {
            return $cents;
        }

        return intdiv(abs($cents) + 500, 1000) * ($cents < 0 ? -1 : 1);
    }

    /**
     * The active, non-deleted products of the gym the lines name, by id.
     *
     * @param  list<array<string, mixed>>  $lines
     * @return array<string, Product>
     */
    private static function products(Gym $gym, array $lines): array
    {
        // Only well-formed ids are looked up: PostgreSQL refuses to compare a uuid column with any other text.
        $ids = array_values(array_unique(array_filter(array_map(static fn ($line) => strtolower((string) ($line['product_id'] ?? '')), $lines), static fn (string $id) => Str::isUuid($id))));
        if ($ids === []) {
            return [];
        }

        return Product::query()->where('gym_id', $gym->id)->whereIn('id', $ids)->where('is_active', true)->get()
            ->keyBy(static fn (Product $p) => strtolower($p->id))->all();
    }

    /**
     * Takes the lines' quantities from the counted stocks, one movement per
     * product, products in a fixed order (so that two sales lock their rows
     * alike). A product without enough refuses the sale.
     *
     * @param  array<int, array{product: Product, quantity: int}>  $priced  by line index
     */
    private static function takeStock(Gym $gym, array $priced, ShopOrder $order, ?int $by, Carbon $now): void
    {
        $wanted = [];
        foreach ($priced as $n => $line) {
            $id = $line['product']->id;
            $wanted[$id] ??= ['product' => $line['product'], 'quantity' => 0, 'lines' => []];
            $wanted[$id]['quantity'] += $line['quantity'];
            $wanted[$id]['lines'][] = $n;
        }
        ksort($wanted, SORT_STRING);

        $errors = [];
        foreach ($wanted as $id => $take) {
            if ($take['product']->stock === null) {
                continue;
            }
            $moved = StockLedger::move($gym, $take['product'], -$take['quantity'], 'sale', null, $by, ['shop_order_id' => $order->id], $now);
            if ($moved !== null) {
                continue;
            }
            $left = DB::table('products')->where('gym_id', $gym->id)->where('id', $id)->value('stock');
            if ($left === null) {
                // No longer counted since it was read: nothing to take.
                continue;
            }
            $message = self::leftMessage($take['product'], max(0, (int) $left));
            foreach ($take['lines'] as $n) {
                $errors["items.$n.quantity"][] = $message;
            }
        }
        if ($errors !== []) {
            ksort($errors, SORT_NATURAL);

            throw new ApiException(422, 'out_of_stock', __('sales.errors.out_of_stock'), $errors);
        }
    }

    private static function leftMessage(Product $product, int $left): string
    {
        if (! $product->weighed()) {
            return __('sales.fields.onlyLeft', ['count' => $left]);
        }
        return __('sales.fields.onlyLeftWeight', ['weight' => self::weight($left)]);
    }

    /** A weight in grams as the messages write it: "750 g", "1.5 kg" (the language's decimal mark). */
    public static function weight(int $grams): string
    {
        return $grams >= 1000
            ? __('sales.weight.kg', ['value' => str_replace('.', __('sales.weight.decimal'), rtrim(rtrim(number_format($grams / 1000, 3, '.', ''), '0'), '.'))])
            : __('sales.weight.g', ['value' => (string) $grams]);
    }
}

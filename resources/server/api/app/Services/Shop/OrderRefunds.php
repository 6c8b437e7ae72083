<?php

namespace App\Services\Shop;

use App\Exceptions\ApiException;
use App\Models\Debt;
use App\Models\Gym;
use App\Models\Product;
use App\Models\ShopOrder;
use App\Models\ShopOrderItem;
use App\Models\ShopRefund;
use App\Support\Money;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Goods a customer brings back on a completed sale:
 *
 * - each chosen line gives back at most what is left of it (quantity −
 *   refunded_quantity), checked with the order's row locked, so that two
 *   desks refunding the same line at once cannot both give it back;
 * - the value is the chosen lines' totals at their unit prices, times the
 *   sale's total ÷ its subtotal (the discount shared out), rounded to the
 *   cent; a subtotal of 0 gives 0. It never goes past what is still
 *   unrefunded on the sale, and the refund that brings back the last of
 *   every line gives back exactly that rest, so that a sale refunded in
 *   parts adds up to its total;
 * - the value first cancels what the member still owes on that sale (its
 *   open debt), the rest is money handed back, in the sale's payment
 *   method (cash leaves the drawer's figures, see CashDrawer::totals());
 * - with `restock`, the goods of counted products go back on the shelf
 *   ("refund" movements, linked to the order);
 * - a sale whose refunded amount reached its total takes no more refunds.
 */
final class OrderRefunds
{
    /**
     * @param  array{items: list<array{item_id: string, quantity: int}>, restock: bool, reason?: ?string}  $body  the validated body
     * @return array{money_back: int, debt_canceled: int} in cents
     */
    public function refund(Gym $gym, string $orderId, array $body, ?int $by, ?DateTimeInterface $at = null): array
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $restock = (bool) $body['restock'];
        $reason = trim((string) ($body['reason'] ?? ''));
        $chosen = array_values($body['items']);

        return DB::transaction(static function () use ($gym, $orderId, $chosen, $restock, $reason, $by, $now): array {
            $order = ShopSale::lockOrder($gym, $orderId);
            if ($order->status !== ShopOrder::COMPLETED) {
                throw new ApiException(409, 'order_not_completed', __('sales.errors.order_not_completed'));
            }
            $total = Money::cents($order->total);
            $refunded = Money::cents($order->refunded_amount ?? 0);
            if ($refunded >= $total) {
                throw new ApiException(422, 'order_fully_refunded', __('sales.errors.order_fully_refunded'));
            }

            $items = ShopOrderItem::query()->where('gym_id', $gym->id)->where('shop_order_id', $order->id)->get()
                ->keyBy(static fn (ShopOrderItem $item) => strtolower($item->id));
            $errors = [];
            $lines = [];
            foreach ($chosen as $n => $line) {
                $item = $items->get(strtolower((string) $line['item_id']));
                if ($item === null) {
                    $errors["items.$n.item_id"][] = __('sales.fields.refundItemUnknown');

                    continue;
                }
                $left = $item->quantity - $item->refunded_quantity;
                $quantity = (int) $line['quantity'];
                if ($quantity > $left) {
                    $errors["items.$n.quantity"][] = self::leftMessage($item, max(0, $left));

                    continue;
                }
                $lines[] = ['item' => $item, 'quantity' => $quantity];
            }
            if ($errors !== []) {
                throw new ApiException(422, 'validation_failed', __('sales.fields.invalid'), $errors);
            }

            $value = min(self::value($lines, $total, Money::cents($order->subtotal)), $total - $refunded);
            foreach ($lines as $line) {
                $line['item']->refunded_quantity += $line['quantity'];
            }
            if ($items->every(static fn (ShopOrderItem $item): bool => $item->refunded_quantity >= $item->quantity)) {
                $value = $total - $refunded;
            }

            $debtCanceled = self::cancelDebt($gym, $order, $value, $now);
            $moneyBack = $value - $debtCanceled;

            $refund = new ShopRefund([
                'gym_id' => $gym->id,
                'shop_order_id' => $order->id,
                'value' => Money::value($value),
                'amount' => Money::value($moneyBack),
                'debt_canceled' => Money::value($debtCanceled),
                'payment_method' => $order->payment_method,
                'restock' => $restock,
                'reason' => $reason === '' ? null : $reason,
                'recorded_by' => $by,
            ]);
            $refund->created_at = $now;
            $refund->updated_at = $now;
            $refund->save();

            $order->forceFill(['refunded_amount' => Money::value($refunded + $value)])->save();
            foreach ($lines as $line) {
                $line['item']->save();
            }
            if ($restock) {
                self::restock($gym, $order, $lines, $by, $now);
            }

            return ['money_back' => $moneyBack, 'debt_canceled' => $debtCanceled];
        });
    }

    /**
     * The value of the chosen lines in cents: their totals at the unit
     * prices times total ÷ subtotal, half away from zero; 0 when the
     * subtotal is 0.
     *
     * @param  list<array{item: ShopOrderItem, quantity: int}>  $lines
     */
    public static function value(array $lines, int $total, int $subtotal): int
    {
        if ($subtotal <= 0) {
            return 0;
        }
        $sum = 0;
        foreach ($lines as $line) {
            $sum += ShopSale::lineTotal(Money::cents($line['item']->unit_price), $line['quantity'], $line['item']->unit === Product::KG);
        }
        // Exact in integers while they hold it: (2ab + c) ÷ 2c rounds a·b ÷ c half up.
        $twice = 2 * $sum * $total + $subtotal;
        if (is_int($twice)) {
            return intdiv($twice, 2 * $subtotal);
        }

        return (int) round($sum * ($total / $subtotal));
    }

    /**
     * Lowers the member's open debts of the order by up to $cents, oldest
     * first (a debt settled once nothing remains), and answers how much was
     * canceled. The debt's amount goes down with what remains, so that
     * amount − paid_amount stays what is owed.
     */
    private static function cancelDebt(Gym $gym, ShopOrder $order, int $cents, Carbon $now): int
    {
        if ($cents <= 0) {
            return 0;
        }
        $debts = Debt::query()->where('gym_id', $gym->id)->where('shop_order_id', $order->id)->whereNull('settled_at')
            ->orderBy('created_at')->orderBy('seq')->orderBy('id')->lockForUpdate()->get();
        $canceled = 0;
        foreach ($debts as $debt) {
            $open = Money::cents($debt->amount) - Money::cents($debt->paid_amount);
            $part = min($cents - $canceled, $open);
            if ($part <= 0) {
                continue;
            }
            $canceled += $part;
            $debt->forceFill([
                'amount' => Money::value(Money::cents($debt->amount) - $part),
                'remaining' => Money::value($open - $part),
                'settled_at' => $part === $open ? $now : null,
            ])->save();
            if ($canceled >= $cents) {
                break;
            }
        }

        return $canceled;
    }

    /**
     * Puts the goods back on the shelf: one "refund" movement per counted
     * product (its lines summed), products in a fixed order, deleted
     * products too (their stock is still theirs).
     *
     * @param  list<array{item: ShopOrderItem, quantity: int}>  $lines
     */
    private static function restock(Gym $gym, ShopOrder $order, array $lines, ?int $by, Carbon $now): void
    {
        $back = [];
        foreach ($lines as $line) {
            $id = $line['item']->product_id;
            if ($id !== null) {
                $back[$id] = ($back[$id] ?? 0) + $line['quantity'];
            }
        }
        if ($back === []) {
            return;
        }
        ksort($back, SORT_STRING);
        $products = Product::withTrashed()->where('gym_id', $gym->id)->whereIn('id', array_keys($back))->whereNotNull('stock')->get()->keyBy('id');
        foreach ($back as $id => $quantity) {
            $product = $products->get($id);
            if ($product !== null) {
                StockLedger::move($gym, $product, $quantity, 'refund', null, $by, ['shop_order_id' => $order->id], $now);
            }
        }
    }

    private static function leftMessage(ShopOrderItem $item, int $left): string
    {
        return $item->unit === Product::KG
            ? __('sales.fields.refundLeftWeight', ['weight' => ShopSale::weight($left)])
            : __('sales.fields.refundLeft', ['count' => $left]);
    }
}

<?php

namespace App\Services\Shop;

use App\Models\ShopOrder;
use App\Models\ShopOrderItem;
use Illuminate\Support\Facades\DB;

/**
 * A shop order as the API answers it: its number, state and times, who
 * recorded it ({name}), the member ({id, full_name}, a member in the bin
 * too) or null, its lines as sold (quantities of weighed products in grams,
 * their prices per kg) and its amounts. many() answers a list with one
 * query per kind of row, whatever its length.
 */
final class OrderAnswer
{
    /** @return array<string, mixed> */
    public static function of(ShopOrder $order): array
    {
        return self::many([$order])[0];
    }

    /**
     * @param  iterable<ShopOrder>  $orders
     * @return list<array<string, mixed>> in the orders' order
     */
    public static function many(iterable $orders): array
    {
        $orders = is_array($orders) ? array_values($orders) : iterator_to_array($orders, false);
        if ($orders === []) {
            return [];
        }

        $items = ShopOrderItem::query()->whereIn('shop_order_id', array_map(static fn (ShopOrder $o) => $o->id, $orders))
            ->orderBy('position')->orderBy('id')->get()->groupBy('shop_order_id');
        $userIds = array_values(array_unique(array_filter(array_map(static fn (ShopOrder $o) => $o->recorded_by, $orders), static fn ($id) => $id !== null)));
        $users = $userIds === [] ? [] : DB::table('users')->whereIn('id', $userIds)->pluck('name', 'id')->all();
        $memberIds = array_values(array_unique(array_filter(array_map(static fn (ShopOrder $o) => $o->gym_member_id, $orders), static fn ($id) => $id !== null)));
        $members = $memberIds === [] ? [] : DB::table('gym_members')->whereIn('id', $memberIds)->pluck('full_name', 'id')->all();

        $answers = [];
        foreach ($orders as $order) {
            $member = $order->gym_member_id !== null && array_key_exists($order->gym_member_id, $members)
                ? ['id' => $order->gym_member_id, 'full_name' => $members[$order->gym_member_id]] : null;
            $answers[] = [
                'id' => $order->id,
                'number' => $order->number,
                'source' => $order->source,
                'status' => $order->status,
                'created_at' => $order->created_at?->toIso8601ZuluString(),
                'completed_at' => $order->completed_at?->toIso8601ZuluString(),
                'canceled_at' => $order->canceled_at?->toIso8601ZuluString(),
                'recorded_by' => $order->recorded_by !== null && isset($users[$order->recorded_by]) ? ['name' => $users[$order->recorded_by]] : null,
                'member' => $member,
                'items' => ($items[$order->id] ?? collect())->map(static fn (ShopOrderItem $item): array => [
                    'id' => $item->id,
                    'product_id' => $item->product_id,
                    'name' => $item->name,
                    'quantity' => $item->quantity,
                    'unit' => $item->unit,
                    'unit_price' => $item->unit_price,
                    'total' => $item->total,
                    'refunded_quantity' => $item->refunded_quantity,
                ])->values()->all(),
                'subtotal' => $order->subtotal,
                'discount' => $order->discount,
                'total' => $order->total,
                'amount_paid' => $order->amount_paid,
                'payment_method' => $order->payment_method,
                'cash_received' => $order->cash_received,
                'refunded_amount' => $order->refunded_amount ?? 0,
                'note' => $order->note,
                'cancel_reason' => $order->cancel_reason,
            ];
        }

        return $answers;
    }
}

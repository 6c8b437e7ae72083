<?php

namespace App\Services\Shop;

use App\Models\ShopOrder;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Facades\DB;

/**
 * What the shop report adds an order's lines up by, kept on each line
 * (shop_order_items) so that the report reads the lines alone, without
 * looking up the order of every line:
 *
 * - completed_at: the order's, while the order is completed (a desk sale,
 *   or an app order once handed over); null while it waits or once
 *   canceled, so that the lines of a period's sales are one range of it;
 * - order_share: what each line keeps of its own total once the order's
 *   discount is shared out, the order's total ÷ its subtotal (0 for a
 *   subtotal of 0), worked out by the database as the report used to.
 *
 * Both come from the order's row, where they are set once: an order is
 * priced when it is written and completed once; a refund or return changes
 * only what is left of a line (its refunded_quantity, read from the line
 * itself) and the order's refunded amount. So ShopSale stamps the lines
 * when it completes an order (stamp()), and the writes that bypass it (a
 * gym's import, the year's seeder) and the migration that added the
 * columns fill a whole gym (refreshGym()).
 */
final class OrderLines
{
    /** Copies the order's instant and share onto its lines; gives how many lines were written. */
    public static function stamp(ShopOrder $order): int
    {
        return self::fill(DB::table('shop_order_items')->where('gym_id', $order->gym_id)->where('shop_order_id', $order->id));
    }

    /** stamp() for every order of the gym; gives how many lines were written. */
    public static function refreshGym(int $gymId): int
    {
        return self::fill(DB::table('shop_order_items')->where('gym_id', $gymId));
    }

    /**
     * One UPDATE of the lines, each from its order's row (same gym, same
     * id): plain SQL that SQLite and PostgreSQL both run.
     */
    private static function fill(Builder $lines): int
    {
        $order = 'from shop_orders as o where o.id = shop_order_items.shop_order_id and o.gym_id = shop_order_items.gym_id';

        return $lines->update([
            'completed_at' => DB::raw("(select o.completed_at $order and o.status = '" . ShopOrder::COMPLETED . "')"),
            'order_share' => DB::raw("(select case when o.subtotal > 0 then (o.total * 1.0) / o.subtotal else 0 end $order)"),
        ]);
    }
}

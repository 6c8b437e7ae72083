<?php

namespace App\Services\Shop;

use App\Models\Gym;
use App\Models\Product;
use App\Models\StockMovement;
use Carbon\Carbon;
use DateTimeInterface;
use Illuminate\Support\Facades\DB;

/**
 * The one way a counted stock changes: a conditional update that refuses to
 * go below zero (so two desks selling the last unit cannot both take it),
 * and the movement that records the change. Call it inside the transaction
 * of what causes the change.
 */
final class StockLedger
{
    /**
     * Moves $change (signed, in the product's unit) for $reason and answers
     * the movement, or null when the product's stock is not counted or a
     * removal would take it below zero. $links: shop_order_id, purchase_id.
     *
     * @param array<string, ?string> $links
     */
    public static function move(Gym $gym, Product $product, int $change, string $reason, ?string $note, ?int $by, array $links = [], ?DateTimeInterface $at = null): ?StockMovement
    {
        $query = DB::table('products')->where('gym_id', $gym->id)->where('id', $product->id)->whereNotNull('stock');
        if ($change < 0) {
            $query->where('stock', '>=', -$change);
        }
        $now = $at !== null ? Carbon::instance($at) : Carbon::now();
        if ($query->update(['stock' => DB::raw('stock + ' . (int) $change), 'updated_at' => $now]) !== 1) {
            return null;
        }
        $after = (int) DB::table('products')->where('id', $product->id)->value('stock');
        $product->stock = $after;
        $product->syncOriginalAttribute('stock');

        $movement = new StockMovement(['gym_id' => $gym->id, 'product_id' => $product->id, 'reason' => $reason, 'change' => $change, 'stock_after' => $after, 'note' => $note, 'user_id' => $by] + $links);
        $movement->created_at = $now;
        $movement->updated_at = $now;
        $movement->save();

        return $movement;
    }
}

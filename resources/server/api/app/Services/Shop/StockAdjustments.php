<?php

namespace App\Services\Shop;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Product;
use Illuminate\Support\Facades\DB;

/**
 * A manual change of a product's counted stock, with the reason that fits
 * its direction: adding is a delivery or a correction; removing is damaged,
 * expired, lost or a correction. A removal beyond what is in stock is
 * refused, not cut down to zero: the count would no longer say what the
 * shelf holds.
 */
final class StockAdjustments
{
    public const ADDING = ['purchase', 'correction'];

    public const REMOVING = ['damaged', 'expired', 'lost', 'correction'];

    /** @return list<string> the reasons allowed for a change in that direction */
    public static function reasonsFor(int $change): array
    {
        return $change > 0 ? self::ADDING : self::REMOVING;
    }

    /** Moves $change (signed, in the product's unit) and answers the product with its new stock. */
    public function adjust(Gym $gym, Product $product, int $change, string $reason, ?string $note, ?int $by): Product
    {
        if ($product->stock === null) {
            throw self::notTracked();
        }
        $note = $note === null || trim($note) === '' ? null : trim($note);
        $movement = DB::transaction(static fn () => StockLedger::move($gym, $product, $change, $reason, $note, $by));
        if ($movement === null) {
            $stock = DB::table('products')->where('gym_id', $gym->id)->where('id', $product->id)->value('stock');
            throw $stock === null ? self::notTracked() : new ApiException(422, 'not_enough_stock', __('shop.errors.not_enough_stock'));
        }

        return $product->refresh();
    }

    private static function notTracked(): ApiException
    {
        return new ApiException(422, 'stock_not_tracked', __('shop.errors.stock_not_tracked'));
    }
}

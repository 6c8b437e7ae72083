<?php

namespace App\Services\Shop;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Product;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * A stock count: the shelves set to what was counted. Each product must be
 * an active product of the gym whose stock is counted, listed once. In one
 * transaction, every product whose stock differs from its count gets a
 * "count" movement of the difference (through StockLedger); a product
 * already right gets none. Answers how many products were corrected.
 */
final class StockCount
{
    /** @param array<string, mixed> $body the validated body */
    public function record(Gym $gym, array $body, ?int $by): int
    {
        $lines = array_values($body['items']);
        $ids = array_values(array_unique(array_filter(array_map(static fn ($l) => strtolower((string) $l['product_id']), $lines), static fn (string $id) => Str::isUuid($id))));
        $products = $ids === [] ? [] : Product::query()->where('gym_id', $gym->id)->whereIn('id', $ids)->get()
            ->keyBy(static fn (Product $p) => strtolower($p->id))->all();

        $errors = [];
        $seen = [];
        foreach ($lines as $n => $line) {
            $id = strtolower((string) $line['product_id']);
            $product = $products[$id] ?? null;
            $problem = match (true) {
                $product === null => 'stock.product_unavailable',
                $product->stock === null => 'stock.not_tracked',
                ! $product->is_active => 'stock.inactive',
                isset($seen[$id]) => 'stock.listed_twice',
                default => null,
            };
            $seen[$id] = true;
            if ($problem !== null) {
                $errors["items.$n.product_id"][] = __($problem);
            }
        }
        if ($errors !== []) {
            throw new ApiException(422, 'validation_failed', __('stock.errors.invalid'), $errors);
        }

        $note = trim((string) ($body['note'] ?? ''));
        $note = $note === '' ? null : $note;

        return DB::transaction(static function () use ($gym, $by, $lines, $products, $note): int {
            $changed = 0;
            foreach ($lines as $n => $line) {
                $product = $products[strtolower((string) $line['product_id'])];
                // The stock as it is now, not as read before the transaction: a sale meanwhile counts.
                $stock = DB::table('products')->where('id', $product->id)->value('stock');
                if ($stock === null) {
                    throw new ApiException(422, 'validation_failed', __('stock.errors.invalid'), ["items.$n.product_id" => [__('stock.not_tracked')]]);
                }
                $difference = (int) $line['counted'] - (int) $stock;
                if ($difference === 0) {
                    continue;
                }
                if (StockLedger::move($gym, $product, $difference, 'count', $note, $by) === null) {
                    throw new ApiException(409, 'stock_changed', __('shop.errors.stock_changed'));
                }
                $changed++;
            }

            return $changed;
        });
    }
}

<?php

namespace App\Services\Shop;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Product;
use App\Services\Support\Images;
use Illuminate\Support\Collection;
use Illuminate\Support\Facades\DB;
use Throwable;

/**
 * The gym's catalogue: listing, adding, editing and deleting products.
 *
 * A product's counted stock is kept by the ledger: a product that starts
 * with stock gets an `opening` movement; an edit that changes the count
 * records the difference as a `correction`. When the stock starts being
 * counted, or the product changes unit (the old count, in pieces or grams,
 * means nothing in the new unit), the typed stock is recorded from zero as
 * `opening`. A stock set to "not counted" records nothing.
 *
 * Photos are stored under products/ with a name the server chooses; the
 * previous file is deleted once the product holds the new one or drops it.
 * A deleted product is soft-deleted: past sales and movements keep it.
 */
final class Products
{
    public const IMAGE_DIR = 'products';

    public const MAX_PRESETS = 6;

    /** @return Collection<int, Product> the gym's products, by name */
    public function list(Gym $gym): Collection
    {
        return Product::query()->where('gym_id', $gym->id)
            ->orderByRaw('lower(name)')->orderBy('name')->orderBy('id')
            ->get();
    }

    /** A product of the gym that is not deleted, else 404. */
    public function find(Gym $gym, mixed $id): Product
    {
        return (is_string($id) ? Product::query()->where('gym_id', $gym->id)->whereKey($id)->first() : null)
            ?? throw new ApiException(404, 'not_found', __('shop.errors.product_not_found'));
    }

    /** Whether another of the gym's products (not deleted) has this code, whatever its case. */
    public static function skuTaken(Gym $gym, string $sku, ?string $except): bool
    {
        return Product::query()->where('gym_id', $gym->id)
            ->whereRaw('lower(sku) = ?', [mb_strtolower(trim($sku))])
            ->when($except !== null, fn ($q) => $q->whereKeyNot($except))
            ->exists();
    }

    /** Quick weights as kept: whole grams, without repeats, smallest first. */
    public static function presets(mixed $list): array
    {
        $grams = array_values(array_unique(array_map('intval', is_array($list) ? array_values($list) : [])));
        sort($grams);

        return $grams;
    }

    /**
     * @param array<string, mixed> $body a valid product form (App\Http\Requests\Shop\ProductRequest)
     * @param ?string $image checked image bytes (Images::fromUpload), or null
     */
    public function create(Gym $gym, array $body, ?string $image, ?int $by): Product
    {
        $product = new Product(['gym_id' => $gym->id, 'is_active' => true, 'weight_presets' => []]);

        return $this->save($gym, $product, $body, $image, false, $by);
    }

    /**
     * Changes the fields the form holds; the others keep their values.
     *
     * @param array<string, mixed> $body
     */
    public function update(Gym $gym, Product $product, array $body, ?string $image, bool $removeImage, ?int $by): Product
    {
        return $this->save($gym, $product, $body, $image, $removeImage, $by);
    }

    public function delete(Product $product): void
    {
        $product->delete();
    }

    private function save(Gym $gym, Product $product, array $body, ?string $image, bool $removeImage, ?int $by): Product
    {
        $old = $product->image;
        $path = $image !== null ? Images::store($image, self::IMAGE_DIR) : null;
        try {
            DB::transaction(function () use ($gym, $product, $body, $path, $removeImage, $by): void {
                $this->write($gym, $product, $body, $by, $path ?? ($removeImage ? null : $product->image));
            });
        } catch (Throwable $e) {
            Images::forget($path);
            throw $e;
        }
        // Only files this service stored are removed.
        if (($path !== null || $removeImage) && is_string($old) && $old !== $path && str_starts_with($old, self::IMAGE_DIR . '/')) {
            Images::forget($old);
        }

        return $product->refresh();
    }

    private function write(Gym $gym, Product $product, array $body, ?int $by, ?string $image): void
    {
        $exists = $product->exists;
        $oldUnit = $exists ? $product->unit : null;
        $oldStock = null;
        if ($exists) {
            $oldStock = DB::table('products')->where('gym_id', $gym->id)->where('id', $product->id)->lockForUpdate()->value('stock');
            $oldStock = $oldStock === null ? null : (int) $oldStock;
            $product->stock = $oldStock;
            $product->syncOriginalAttribute('stock');
        }

        $product->fill(self::fields($body));
        $product->image = $image;
        if ($product->unit !== Product::KG) {
            $product->weight_presets = [];
        } elseif (array_key_exists('weight_presets', $body)) {
            $product->weight_presets = self::presets($body['weight_presets']);
        }

        $stock = array_key_exists('stock', $body) ? ($body['stock'] === null ? null : (int) $body['stock']) : $oldStock;
        $fromZero = $stock !== null && ($oldStock === null || $product->unit !== $oldUnit);
        $product->stock = $stock === null ? null : ($fromZero ? 0 : $oldStock);
        $product->save();

        $change = $stock === null ? 0 : $stock - (int) $product->stock;
        if ($change !== 0 && StockLedger::move($gym, $product, $change, $fromZero ? 'opening' : 'correction', null, $by) === null) {
            // Only a sale taking stock between our read and write gets here.
            throw new ApiException(409, 'stock_changed', __('shop.errors.stock_changed'));
        }
    }

    /** The product's own columns from the form, for the keys it holds. */
    private static function fields(array $body): array
    {
        $fields = [];
        foreach (['name', 'category', 'unit', 'price', 'cost_price', 'low_stock_at', 'expires_on', 'is_active', 'sku', 'description'] as $key) {
            // An empty visibility keeps the product as it is (shown when new).
            if (! array_key_exists($key, $body) || ($key === 'is_active' && $body[$key] === null)) {
                continue;
            }
            $value = $body[$key];
            $fields[$key] = match ($key) {
                'name' => trim((string) $value),
                'sku', 'description' => $value === null || trim((string) $value) === '' ? null : trim((string) $value),
                'low_stock_at' => $value === null ? null : (int) $value,
                'is_active' => filter_var($value, FILTER_VALIDATE_BOOLEAN),
                'price' => $value ?? 0,
                default => $value,
            };
        }

        return $fields;
    }
}

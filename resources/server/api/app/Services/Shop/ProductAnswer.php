<?php

namespace App\Services\Shop;

use App\Models\Product;

/**
 * A product as the API answers it. The cost is sent only to those who
 * manage the shop; the desk selling at the counter gets null.
 */
final class ProductAnswer
{
    /** @return array<string, mixed> */
    public static function of(Product $p, bool $withCost): array
    {
        $stock = $p->stock;
        $alert = $p->low_stock_at;

        return [
            'id' => $p->id,
            'name' => $p->name,
            'sku' => $p->sku,
            'category' => $p->category,
            'unit' => $p->unit,
            'weight_presets' => array_values(array_map('intval', $p->weight_presets ?? [])),
            'price' => $p->price ?? 0,
            'cost_price' => $withCost ? $p->cost_price : null,
            'stock' => $stock,
            'low_stock_at' => $alert,
            'low_stock' => $stock !== null && $alert !== null && $stock <= $alert,
            'expires_on' => $p->expires_on?->format('Y-m-d'),
            'description' => $p->description,
            'is_active' => (bool) $p->is_active,
            'image' => $p->image !== null && $p->image !== '' ? asset('storage/' . $p->image) : null,
        ];
    }
}

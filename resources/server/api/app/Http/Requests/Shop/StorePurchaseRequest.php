<?php

namespace App\Http\Requests\Shop;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A delivery (App\Services\Shop\Deliveries): 1 to 200 lines of a product,
 * a whole quantity (grams for a product sold by weight), an optional cost
 * per unit (per kg) and expiry date; the supplier by id or by name.
 */
class StorePurchaseRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'supplier_id' => 'nullable|string|max:64',
            'supplier_name' => 'nullable|string|max:120',
            'note' => 'nullable|string|max:500',
            'items' => 'required|array|min:1|max:200',
            'items.*' => 'array',
            'items.*.product_id' => 'required|string|max:64',
            'items.*.quantity' => 'required|integer|between:1,100000000',
            'items.*.unit_cost' => 'nullable|numeric|min:0|max:9999999999.99',
            'items.*.expires_on' => 'nullable|date_format:Y-m-d',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('stock.attributes');
    }
}

<?php

namespace App\Http\Requests\Shop;

use Illuminate\Foundation\Http\FormRequest;

/** A stock count (App\Services\Shop\StockCount): 1 to 1000 products with what was counted. */
class StockCountRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'note' => 'nullable|string|max:255',
            'items' => 'required|array|min:1|max:1000',
            'items.*' => 'array',
            'items.*.product_id' => 'required|string|max:64',
            'items.*.counted' => 'required|integer|between:0,100000000',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('stock.attributes');
    }
}

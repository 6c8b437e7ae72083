<?php

namespace App\Http\Requests\Shop;

use App\Http\Middleware\GymAccess;
use App\Models\Product;
use App\Services\Shop\Products;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;
use Illuminate\Validation\Validator;

/**
 * The product form (App\Services\Shop\Products), sent as multipart for a new
 * product or an edit. Empty texts arrive as null (not counted, no code, no
 * expiry…). Quick weights come as weight_presets[0], weight_presets[1]…, or
 * as one empty weight_presets when there is none; stock and alert level are
 * whole pieces, or whole grams for a product sold by weight. The photo
 * file itself is checked by App\Services\Support\Images.
 */
class ProductRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'name' => 'required|string|max:120',
            'category' => ['required', Rule::in(Product::CATEGORIES)],
            'unit' => ['required', Rule::in([Product::PIECE, Product::KG])],
            'weight_presets' => 'nullable|array|max:' . Products::MAX_PRESETS,
            'weight_presets.*' => 'integer|between:1,100000',
            'price' => 'required|numeric|min:0|max:10000000',
            'cost_price' => 'nullable|numeric|min:0|max:10000000',
            'stock' => 'nullable|integer|min:0|max:100000000',
            'low_stock_at' => 'nullable|integer|min:0|max:100000000',
            'expires_on' => 'nullable|date_format:Y-m-d',
            'description' => 'nullable|string|max:2000',
            'is_active' => 'nullable|boolean',
            'sku' => 'nullable|string|max:64',
            'remove_image' => 'nullable|boolean',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('shop.attributes');
    }

    public function withValidator(Validator $validator): void
    {
        $validator->after(function (Validator $v): void {
            $sku = $this->input('sku');
            if (is_string($sku) && trim($sku) !== '' && ! $v->errors()->has('sku')) {
                $except = $this->route('product');
                if (Products::skuTaken(GymAccess::gym($this), $sku, is_string($except) ? $except : null)) {
                    $v->errors()->add('sku', __('shop.sku_taken'));
                }
            }
        });
    }
}

<?php

namespace App\Http\Requests\Shop;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A refund of part of a sale (App\Services\Shop\OrderRefunds): the lines
 * brought back with their quantities (pieces, or grams of a weighed line),
 * whether the goods go back on the shelf, and an optional reason. What is
 * left to give back on each line is the service's.
 */
class RefundOrderRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'items' => 'required|array|min:1|max:100',
            'items.*' => 'required|array',
            'items.*.item_id' => 'required|string|max:64|distinct:ignore_case',
            'items.*.quantity' => 'required|integer|min:1|max:1000000',
            'restock' => 'required|boolean',
            'reason' => 'nullable|string|max:255',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sales.attributes');
    }
}

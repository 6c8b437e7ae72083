<?php

namespace App\Http\Requests\Shop;

use App\Services\Shop\StockAdjustments;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * A manual stock change (App\Services\Shop\StockAdjustments): a signed whole
 * quantity in the product's unit, a reason that fits its direction, and an
 * optional note.
 */
class StockAdjustRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        $change = filter_var($this->input('change'), FILTER_VALIDATE_INT);

        return [
            'change' => 'required|integer|not_in:0|between:-100000000,100000000',
            'reason' => ['required', 'string', Rule::in($change === false ? StockAdjustments::REMOVING : StockAdjustments::reasonsFor($change))],
            'note' => 'nullable|string|max:255',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('shop.attributes');
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        $change = filter_var($this->input('change'), FILTER_VALIDATE_INT);

        return ['reason.in' => __($change !== false && $change > 0 ? 'shop.reason_adding' : 'shop.reason_removing')];
    }
}

<?php

namespace App\Http\Requests\Shop;

use Illuminate\Foundation\Http\FormRequest;

/** Opening the cash drawer with its float (empty: 0). */
class OpenCashRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'opening_float' => 'nullable|numeric|min:0|max:9999999999',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sales.attributes');
    }
}

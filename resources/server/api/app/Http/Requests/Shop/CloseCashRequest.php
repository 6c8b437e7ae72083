<?php

namespace App\Http\Requests\Shop;

use Illuminate\Foundation\Http\FormRequest;

/** Closing the cash drawer: the cash counted in it (float included) and a note. */
class CloseCashRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'counted_cash' => 'required|numeric|min:0|max:9999999999',
            'note' => 'nullable|string|max:500',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sales.attributes');
    }
}

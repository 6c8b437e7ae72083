<?php

namespace App\Http\Requests\Shop;

use Illuminate\Foundation\Http\FormRequest;

/** A page of the past closings of the cash drawer. */
class CashSessionsRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'page' => 'nullable|integer|min:1|max:100000',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sales.attributes');
    }
}

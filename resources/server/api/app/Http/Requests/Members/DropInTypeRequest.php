<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A kind of single session (App\Services\Members\DropInTypes): its name and
 * price, and whether it is offered. A change may hold `is_active` alone;
 * otherwise the name and the price are both given.
 */
class DropInTypeRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        $nameAndPrice = $this->isMethod('POST') ? 'required' : 'required_without:is_active';

        return [
            'name' => "$nameAndPrice|string|max:100",
            'price' => "$nameAndPrice|numeric|min:0|max:9999999999",
            'is_active' => 'sometimes|boolean',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sessions.attributes');
    }
}

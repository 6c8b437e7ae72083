<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A single session sold to a visitor (App\Services\Members\DropInSales).
 * The price is the type's: an `amount` in the body (a replay carries the
 * one the desk showed) is not taken.
 */
class SellDropInRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'id' => 'nullable|string|max:64',
            'gym_drop_in_type_id' => 'nullable|string|max:64',
            'name' => 'nullable|string|max:255',
            'phone' => 'nullable|string|max:32',
            'at' => 'nullable',
        ];
    }
}

<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A single session sold to a visitor (App\Services\Members\DropInSales):
 * its type, the visitor's name and phone, a photo as a data: URL. The
 * price is the type's; an `amount` counts only in a replayed offline sale
 * (the price the desk charged then), and the service checks it there.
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
            'photo' => 'nullable|string',
            'amount' => 'nullable',
            'at' => 'nullable',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sessions.attributes');
    }
}

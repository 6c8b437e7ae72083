<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A debt added by hand (App\Services\Members\MemberDebts::add). The amount
 * is checked by the service, which answers the desk's own field error.
 */
class AddDebtRequest extends FormRequest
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
            'amount' => 'nullable',
            'description' => 'nullable|string|max:255',
            'at' => 'nullable',
        ];
    }
}

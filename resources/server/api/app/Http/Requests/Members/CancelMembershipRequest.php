<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/** Canceling a membership, with the money given back or not. */
class CancelMembershipRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'refund' => 'nullable|boolean',
            'reason' => 'nullable|string|max:255',
            'at' => 'nullable',
        ];
    }
}

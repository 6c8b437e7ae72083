<?php

namespace App\Http\Requests\Catalog;

use App\Services\Catalog\Sports;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/** A section's body: its name (trimmed), whether it counts visits at its own door, its sport. */
class SectionRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'name' => 'required|string|max:100',
            'counts_at_door' => 'sometimes|boolean',
            'sport' => ['sometimes', 'nullable', Rule::in(Sports::ALL)],
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('catalog.attributes');
    }
}

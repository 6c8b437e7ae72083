<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/** A list of member ids (the bin's restore and delete). */
class MemberIdsRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'ids' => 'required|array|max:1000',
            'ids.*' => 'string|max:64',
        ];
    }

    /** @return list<string> */
    public function ids(): array
    {
        return array_values(array_unique(array_map('strval', $this->validated()['ids'])));
    }
}

<?php

namespace App\Http\Requests\Editor;

use Illuminate\Foundation\Http\FormRequest;

/** A desk's claim to be the gym's editor device: its name (trimmed) and whether to take over a busy one. */
class ClaimEditorRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'device_name' => 'required|string|max:100',
            'force' => 'sometimes|boolean',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('editor.attributes');
    }
}

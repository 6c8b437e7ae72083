<?php

namespace App\Http\Requests\Editor;

use Illuminate\Foundation\Http\FormRequest;

/** The editor device's heartbeat: how many changes it has not sent yet, and whether it is closing. */
class EditorHeartbeatRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'pending' => 'required|integer|min:0|max:1000000',
            'release' => 'sometimes|boolean',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('editor.attributes');
    }
}

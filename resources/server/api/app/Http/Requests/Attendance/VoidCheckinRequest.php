<?php

namespace App\Http\Requests\Attendance;

use Illuminate\Foundation\Http\FormRequest;

/** Voiding a visit: an optional `reason` (at most 255 characters; blank is none). */
class VoidCheckinRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        if (is_string($this->input('reason'))) {
            $reason = trim($this->input('reason'));
            $this->merge(['reason' => $reason === '' ? null : $reason]);
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['reason' => 'nullable|string|max:255'];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return ['reason.max' => __('attendance.reason_too_long')];
    }

    public function reason(): ?string
    {
        return $this->validated()['reason'] ?? null;
    }
}

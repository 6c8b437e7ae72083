<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A member's edit (App\Services\Members\MemberUpdate): only types and
 * lengths here; the field rules are MemberFields'. Sent as JSON (PUT) or as
 * a form (POST .../update, which may carry a photo).
 */
class UpdateMemberRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        // Numbers typed into digit fields may come as JSON numbers.
        foreach (['checkin_code', 'badge_number'] as $name) {
            if (is_int($this->input($name))) {
                $this->merge([$name => (string) $this->input($name)]);
            }
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'full_name' => 'nullable|string|max:255',
            'phone' => 'nullable|string|max:32',
            'gender' => 'nullable|in:male,female',
            'date_of_birth' => 'nullable|date_format:Y-m-d',
            'guardian_name' => 'nullable|string|max:255',
            'guardian_phone' => 'nullable|string|max:32',
            'license_number' => 'nullable|string|max:100',
            'license_expires_on' => 'nullable|date_format:Y-m-d',
            'medical_expires_on' => 'nullable|date_format:Y-m-d',
            'status' => 'nullable|in:active,blocked',
            'notes' => 'nullable|string|max:5000',
            'checkin_code' => 'nullable|string|max:16',
            'badge_number' => 'nullable|string|max:64',
            'at' => 'nullable',
        ];
    }
}

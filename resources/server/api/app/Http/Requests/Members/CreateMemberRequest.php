<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A new member (App\Services\Members\MemberRegistration), with an optional
 * first membership. Only types and lengths are checked here; the field
 * rules are MemberFields', the sale's MembershipSale's. The replay fields
 * of an offline desk (member_number, card_code, at) are taken when usable
 * and otherwise ignored, never refused.
 */
class CreateMemberRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        // Numbers typed into digit fields may come as JSON numbers.
        foreach (['checkin_code', 'badge_number', 'device_pin'] as $name) {
            if (is_int($this->input($name))) {
                $this->merge([$name => (string) $this->input($name)]);
            }
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'id' => 'nullable|string|max:64',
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
            'device_pin' => 'nullable|string|max:32',
            'member_number' => 'nullable',
            'card_code' => 'nullable',
            'at' => 'nullable',
            'membership' => 'nullable|array',
        ] + MembershipRules::rules('membership.');
    }
}

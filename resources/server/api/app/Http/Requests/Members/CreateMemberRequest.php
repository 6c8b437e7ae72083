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
        MemberRules::digitsAsText($this, [...MemberRules::DIGITS, 'device_pin']);
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['id' => 'nullable|string|max:64'] + MemberRules::rules() + [
            'device_pin' => 'nullable|string|max:32',
            'member_number' => 'nullable',
            'card_code' => 'nullable',
            'at' => 'nullable',
            'membership' => 'nullable|array',
        ] + MembershipRules::rules('membership.');
    }
}

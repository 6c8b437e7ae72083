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
        MemberRules::digitsAsText($this, MemberRules::DIGITS);
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return MemberRules::rules() + ['at' => 'nullable'];
    }
}

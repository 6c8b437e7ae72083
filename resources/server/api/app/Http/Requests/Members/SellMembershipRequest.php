<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/** A membership sold to a member (App\Services\Members\MembershipSale). */
class SellMembershipRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return MembershipRules::rules() + ['at' => 'nullable'];
    }
}

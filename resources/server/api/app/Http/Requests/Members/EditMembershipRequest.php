<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A change of a membership's terms (App\Services\Members\MembershipEdit).
 * Only the keys the body holds change, so none is required.
 */
class EditMembershipRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'debt_id' => 'nullable|string|max:64',
            'plan_id' => 'nullable|string|max:64',
            'group_id' => 'nullable|string|max:64',
            'start_date' => 'nullable|date_format:Y-m-d',
            'end_date' => 'nullable|date_format:Y-m-d',
            'sessions_total' => 'nullable|integer|min:1|max:100000',
            'sessions_used' => 'nullable|integer|min:0|max:100000',
            'section_ids' => 'nullable|array|max:100',
            'section_ids.*' => 'string|max:64',
            'price' => 'nullable|numeric|min:0|max:9999999999',
            'notes' => 'nullable|string|max:5000',
            'at' => 'nullable',
        ];
    }
}

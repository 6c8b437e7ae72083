<?php

namespace App\Http\Requests\Members;

use App\Services\Members\MemberList;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/** The members list's query (App\Services\Members\MemberList). */
class ListMembersRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'q' => 'nullable|string|max:100',
            'membership_state' => ['nullable', Rule::in(MemberList::STATES)],
            'has_debt' => 'nullable|in:0,1,true,false',
            'sort' => ['nullable', Rule::in(MemberList::SORTS)],
            'ends_from' => 'nullable|date_format:Y-m-d',
            'ends_to' => 'nullable|date_format:Y-m-d',
            'page' => 'nullable|integer|min:1',
        ];
    }
}

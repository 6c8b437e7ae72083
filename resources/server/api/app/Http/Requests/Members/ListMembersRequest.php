<?php

namespace App\Http\Requests\Members;

use App\Services\Members\MemberList;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * The members list's query (App\Services\Members\MemberList). Page numbers
 * and page sizes out of range are brought into range by the list, not
 * refused; values the list does not know are refused.
 */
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
            'status' => 'nullable|string|max:16',
            'documents' => 'nullable|string|max:16',
            'membership_state' => ['nullable', Rule::in(MemberList::STATES)],
            'has_debt' => 'nullable|in:0,1,true',
            'sort' => ['nullable', Rule::in(MemberList::SORTS)],
            'ends_from' => 'nullable|date_format:Y-m-d',
            'ends_to' => 'nullable|date_format:Y-m-d',
            'page' => 'nullable|integer|between:-1000000000,1000000000',
            'per_page' => 'nullable|integer|between:-1000000000,1000000000',
        ];
    }

    /**
     * The validated query. `has_debt` given without a value still filters
     * (given and not "0"), although empty values reach the rules as null.
     */
    public function filters(): array
    {
        $filters = $this->validated();
        if ($this->query->has('has_debt')) {
            $filters['has_debt'] = (string) ($this->query('has_debt') ?? '');
        }

        return $filters;
    }
}

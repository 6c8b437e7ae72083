<?php

namespace App\Http\Requests\Members;

use App\Models\SubscriptionRequest;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * The requests list's query (App\Services\Members\SubscriptionRequests):
 * one status tab, a search text and a page (brought into range by the
 * list).
 */
class ListSubscriptionRequestsRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'status' => ['nullable', Rule::in(SubscriptionRequest::STATUSES)],
            'q' => 'nullable|string|max:100',
            'page' => 'nullable|integer|between:-1000000000,1000000000',
        ];
    }
}

<?php

namespace App\Http\Requests\Shop;

use App\Services\Shop\OrderList;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * The orders list's query (App\Services\Shop\OrderList): the status (the
 * sales when absent), the gym's calendar day, the order number and the
 * page. Page numbers out of range are brought into range by the list.
 */
class ListOrdersRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'status' => ['nullable', 'string', Rule::in(OrderList::STATUSES)],
            'date' => 'nullable|string|date_format:Y-m-d',
            'number' => 'nullable|integer|min:1|max:4294967295',
            'page' => 'nullable|integer|between:-1000000000,1000000000',
            'per_page' => 'nullable|integer|between:-1000000000,1000000000',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sales.attributes');
    }
}

<?php

namespace App\Http\Requests\Shop;

use App\Models\StockMovement;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * The stock history's query (App\Services\Shop\Movements). Page numbers and
 * page sizes out of range are brought into range by the list, not refused.
 */
class ListMovementsRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'reason' => ['nullable', Rule::in(StockMovement::REASONS)],
            'product_id' => 'nullable|string|max:64',
            'page' => 'nullable|integer|between:-1000000000,1000000000',
            'per_page' => 'nullable|integer|between:-1000000000,1000000000',
        ];
    }
}

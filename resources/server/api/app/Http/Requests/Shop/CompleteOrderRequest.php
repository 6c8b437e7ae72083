<?php

namespace App\Http\Requests\Shop;

use App\Services\Members\MembershipSale;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * Handing over a pending app order (App\Services\Shop\ShopSale::complete):
 * what the member pays now (null: the total) and the payment method. How
 * much may stay owed is the service's.
 */
class CompleteOrderRequest extends FormRequest
{
    /** The largest amount a decimal(12, 2) column holds, in whole units. */
    private const MAX_AMOUNT = 9999999999;

    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'amount_paid' => 'nullable|numeric|min:0|max:' . self::MAX_AMOUNT,
            'payment_method' => ['required', 'string', Rule::in(MembershipSale::PAYMENT_METHODS)],
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sales.attributes');
    }
}

<?php

namespace App\Http\Requests\Shop;

use App\Services\Members\MembershipSale;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * A sale at the desk (App\Services\Shop\ShopSale): its lines, the
 * discount, the member and what they pay now, the payment method, the
 * cash handed over and a note. The shape is checked here; the products,
 * the quantity limits of their unit and the amounts are the service's.
 */
class StoreOrderRequest extends FormRequest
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
        $amount = 'nullable|numeric|min:0|max:' . self::MAX_AMOUNT;

        return [
            'items' => 'required|array|min:1|max:100',
            'items.*' => 'required|array',
            'items.*.product_id' => 'required|string|max:64',
            'items.*.quantity' => 'required|integer|min:1',
            'items.*.unit_price' => $amount,
            'discount' => $amount,
            'gym_member_id' => 'nullable|string|max:64',
            'amount_paid' => $amount,
            'payment_method' => ['required', 'string', Rule::in(MembershipSale::PAYMENT_METHODS)],
            'cash_received' => $amount,
            'note' => 'nullable|string|max:500',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('sales.attributes');
    }
}

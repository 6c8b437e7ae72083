<?php

namespace App\Http\Requests\Members;

use App\Services\Members\MembershipSale;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/** A payment on a member's open debts (App\Services\Members\MemberDebts::pay). */
class PayDebtRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'amount' => 'nullable',
            'payment_method' => ['nullable', Rule::in(MembershipSale::PAYMENT_METHODS)],
            'at' => 'nullable',
        ];
    }
}

<?php

namespace App\Http\Requests\Members;

use App\Services\Members\MembershipSale;
use Illuminate\Validation\Rule;

/**
 * The shape of a membership sale's body (types and bounds; the sale's own
 * rules are App\Services\Members\MembershipSale's), for every request that
 * sells one: a new member's first membership ("membership." fields) and a
 * renewal.
 */
final class MembershipRules
{
    /** @return array<string, mixed> */
    public static function rules(string $prefix = ''): array
    {
        return [
            $prefix . 'id' => 'nullable|string|max:64',
            $prefix . 'debt_id' => 'nullable|string|max:64',
            $prefix . 'plan_id' => 'nullable|string|max:64',
            $prefix . 'group_id' => 'nullable|string|max:64',
            $prefix . 'start_date' => 'nullable|date_format:Y-m-d',
            $prefix . 'end_date' => 'nullable|date_format:Y-m-d',
            $prefix . 'duration_days' => 'nullable|integer|max:36600',
            $prefix . 'sessions_total' => 'nullable|integer|min:1|max:100000',
            $prefix . 'section_ids' => 'nullable|array|max:100',
            $prefix . 'section_ids.*' => 'string|max:64',
            $prefix . 'price' => 'nullable|numeric|min:0|max:9999999999',
            $prefix . 'amount_paid' => 'nullable|numeric|min:0|max:9999999999',
            $prefix . 'payment_method' => ['nullable', Rule::in(MembershipSale::PAYMENT_METHODS)],
            $prefix . 'notes' => 'nullable|string|max:5000',
        ];
    }
}

<?php

namespace App\Http\Requests\Reports;

/** The subscriptions sold in a period, one page at a time. */
class SoldSubscriptionsRequest extends ReportPeriodRequest
{
    /** @return array<string, mixed> */
    public function rules(): array
    {
        return parent::rules() + [
            'page' => 'nullable|integer|between:-1000000000,1000000000',
            'per_page' => 'nullable|integer|between:-1000000000,1000000000',
        ];
    }
}

<?php

namespace App\Http\Requests\Reports;

use App\Models\Payment;
use App\Services\Reports\PaymentList;
use Illuminate\Validation\Rule;

/**
 * The payments list's query: an optional period (either end may be left
 * out; an end date may carry a time, of which only the day counts), a
 * source and a status. Pages and page sizes out of range are brought into
 * range by the list.
 */
class PaymentListRequest extends ReportPeriodRequest
{
    protected bool $periodRequired = false;

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return parent::rules() + [
            'source' => ['nullable', Rule::in(PaymentList::SOURCES)],
            'status' => ['nullable', Rule::in([Payment::SUCCEEDED, Payment::REFUNDED])],
            'page' => 'nullable|integer|between:-1000000000,1000000000',
            'per_page' => 'nullable|integer|between:-1000000000,1000000000',
        ];
    }
}

<?php

namespace App\Http\Requests\Reports;

use Illuminate\Foundation\Http\FormRequest;

/** The revenue chart's length: `months` 1 to 24 (6 when absent). */
class RevenueChartRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['months' => 'nullable|integer|between:1,24'];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return ['months.integer' => __('reports.months'), 'months.between' => __('reports.months')];
    }
}

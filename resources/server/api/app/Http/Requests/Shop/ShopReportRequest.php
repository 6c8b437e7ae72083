<?php

namespace App\Http\Requests\Shop;

use App\Support\GymClock;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Support\Carbon;
use Illuminate\Validation\Validator;

/**
 * The shop report's period: two calendar dates of the gym, both included,
 * the start not after the end, at most two years.
 */
class ShopReportRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'start_date' => 'required|date_format:Y-m-d',
            'end_date' => 'required|date_format:Y-m-d|after_or_equal:start_date',
        ];
    }

    public function withValidator(Validator $validator): void
    {
        $validator->after(function (Validator $v): void {
            $start = $this->input('start_date');
            $end = $this->input('end_date');
            if (
                $v->errors()->isEmpty() && GymClock::isDate($start) && GymClock::isDate($end)
                && $end >= Carbon::createFromFormat('!Y-m-d', $start, 'UTC')->addYearsNoOverflow(2)->format('Y-m-d')
            ) {
                $v->errors()->add('end_date', __('validation.before', ['attribute' => __('stock.attributes.end_date'), 'date' => Carbon::createFromFormat('!Y-m-d', $start, 'UTC')->addYearsNoOverflow(2)->format('Y-m-d')]));
            }
        });
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('stock.attributes');
    }
}

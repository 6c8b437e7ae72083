<?php

namespace App\Http\Requests\Reports;

use App\Support\GymClock;
use Closure;
use Illuminate\Foundation\Http\FormRequest;

/**
 * A report's period: `start_date` and `end_date`, calendar days of the
 * gym's time zone written 'YYYY-MM-DD', both included, the start not after
 * the end and the whole at most two years long. Either date may also come
 * with a time ("2026-03-31 23:59:59", as the payments page sends the end):
 * its first 10 characters are the day.
 */
class ReportPeriodRequest extends FormRequest
{
    /** Whether a period must be given (the reports) or may be left out (a list). */
    protected bool $periodRequired = true;

    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        foreach (['start_date', 'end_date'] as $field) {
            $value = $this->query($field);
            if (is_string($value) && preg_match('/^(\d{4}-\d\d-\d\d)[ T]\d\d:\d\d(:\d\d)?$/D', trim($value), $m) === 1) {
                $this->merge([$field => $m[1]]);
            }
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        $presence = $this->periodRequired ? 'required' : 'nullable';

        return [
            'start_date' => [$presence, 'string', self::calendarDay(...)],
            'end_date' => [$presence, 'string', self::calendarDay(...), $this->order(...)],
        ];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return [
            'start_date.required' => __('reports.period.required'),
            'end_date.required' => __('reports.period.required'),
            'start_date.string' => __('reports.period.invalid_date'),
            'end_date.string' => __('reports.period.invalid_date'),
        ];
    }

    /** The period's days, or nulls when the list is not narrowed to one. */
    public function period(): array
    {
        $valid = $this->validated();

        return [$valid['start_date'] ?? null, $valid['end_date'] ?? null];
    }

    private static function calendarDay(string $attribute, mixed $value, Closure $fail): void
    {
        if (! GymClock::isDate($value)) {
            $fail(__('reports.period.invalid_date'));
        }
    }

    private function order(string $attribute, mixed $value, Closure $fail): void
    {
        $start = $this->input('start_date');
        if (! GymClock::isDate($start) || ! GymClock::isDate($value)) {
            return;
        }
        if ($value < $start) {
            $fail(__('reports.period.end_before_start'));
        } elseif ($this->periodRequired && $value >= self::twoYearsAfter($start)) {
            $fail(__('reports.period.too_long'));
        }
    }

    /** The same day two years later (28 February for 29 February). */
    private static function twoYearsAfter(string $date): string
    {
        return \Illuminate\Support\Carbon::createFromFormat('!Y-m-d', $date, 'UTC')->addYearsNoOverflow(2)->format('Y-m-d');
    }
}

<?php

namespace App\Http\Requests\Attendance;

use App\Http\Middleware\GymAccess;
use App\Support\GymClock;
use Closure;
use Illuminate\Foundation\Http\FormRequest;

/**
 * The attendance day to show: `date` as 'YYYY-MM-DD', the gym's today when
 * absent. A day after the gym's today has nothing to show and is refused.
 */
class AttendanceDayRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'date' => ['nullable', 'string', 'date_format:Y-m-d', function (string $attribute, mixed $value, Closure $fail): void {
                if (GymClock::isDate($value) && $value > GymClock::today(GymAccess::gym($this))) {
                    $fail(__('attendance.date_in_future'));
                }
            }],
        ];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return ['date.string' => __('attendance.date_invalid'), 'date.date_format' => __('attendance.date_invalid')];
    }

    /** The day asked for, or the gym's today. */
    public function day(): string
    {
        return $this->validated()['date'] ?? GymClock::today(GymAccess::gym($this));
    }
}

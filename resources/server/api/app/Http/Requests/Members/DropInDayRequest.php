<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/** The day of single sessions to list: `date` as 'YYYY-MM-DD' (the gym's today when absent). */
class DropInDayRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['date' => 'nullable|string|date_format:Y-m-d'];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return ['date.string' => __('sessions.date_invalid'), 'date.date_format' => __('sessions.date_invalid')];
    }
}

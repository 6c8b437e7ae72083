<?php

namespace App\Http\Requests\Attendance;

use App\Http\Middleware\GymAccess;
use App\Support\Blanks;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * A card swiped on a gate or on the desk's reader: its number (1 to 20
 * digits once blanks are taken out), and for a gate the section behind it
 * (one of the gym's) and the door ("gate:<gate id>").
 */
class BadgeRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        if (is_string($this->input('badge'))) {
            $this->merge(['badge' => Blanks::strip($this->input('badge'))]);
        }
        // Ids are kept in lower case.
        if (is_string($this->input('section_id'))) {
            $this->merge(['section_id' => strtolower($this->input('section_id'))]);
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'badge' => ['required', 'string', 'regex:/^\d{1,20}$/D'],
            'section_id' => ['nullable', 'uuid', Rule::exists('sections', 'id')->where('gym_id', GymAccess::gym($this)->id)],
            'door' => 'nullable|string|max:64',
            'at' => 'nullable',
        ];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return [
            'badge.string' => __('checkin.fields.badge_format'),
            'badge.regex' => __('checkin.fields.badge_format'),
            'section_id.uuid' => __('checkin.fields.section_unknown'),
            'section_id.exists' => __('checkin.fields.section_unknown'),
        ];
    }
}

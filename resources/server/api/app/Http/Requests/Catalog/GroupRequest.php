<?php

namespace App\Http\Requests\Catalog;

use App\Http\Middleware\GymAccess;
use App\Models\Group;
use App\Services\Catalog\ClassTimes;
use App\Services\Catalog\Groups;
use App\Services\Catalog\Sports;
use App\Services\Catalog\Staff;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;
use Illuminate\Validation\Validator;

/**
 * A group's body, or a change of `is_active` alone. The coach is a user on
 * the gym's staff, or else a name; the class times are {day 0..6, start,
 * end} with zero-padded 24-hour times "HH:MM" and the end after the start.
 * The form of the times is checked before their order, since only
 * well-formed times compare correctly ("9:00" sorts after "18:00").
 */
class GroupRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** Whether the body only switches the group on or off. */
    public function onlyActivity(): bool
    {
        return $this->isMethod('PUT') && array_keys($this->all()) === ['is_active'];
    }

    protected function prepareForValidation(): void
    {
        if (is_string($this->input('color'))) {
            $this->merge(['color' => strtolower($this->input('color'))]);
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        if ($this->onlyActivity()) {
            return ['is_active' => 'required|boolean'];
        }

        return [
            'name' => 'required|string|max:100',
            'description' => 'sometimes|nullable|string|max:2000',
            'capacity' => 'sometimes|nullable|integer|min:1|max:1000',
            'coach_id' => 'sometimes|nullable|integer',
            'coach_name' => 'sometimes|nullable|string|max:100',
            'color' => ['sometimes', 'nullable', Rule::in(Groups::COLORS)],
            'sport' => ['sometimes', 'nullable', Rule::in(Sports::ALL)],
            'is_active' => 'sometimes|boolean',
            'schedule' => 'required|array|min:1|max:50',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('catalog.attributes');
    }

    public function withValidator(Validator $validator): void
    {
        if ($this->onlyActivity()) {
            return;
        }
        $validator->after(function (Validator $v): void {
            $schedule = $this->input('schedule');
            if (is_array($schedule) && ! $v->errors()->has('schedule')) {
                $problem = ClassTimes::problem($schedule, true);
                if ($problem !== null) {
                    $v->errors()->add('schedule', __($problem === 'format' ? 'catalog.schedule_format' : 'catalog.end_before_start'));
                }
            }
            $coach = $this->input('coach_id');
            if ($coach !== null && ! $v->errors()->has('coach_id')) {
                if (! $this->keepsItsCoach((int) $coach) && ! app(Staff::class)->isStaff(GymAccess::gym($this), (int) $coach)) {
                    $v->errors()->add('coach_id', __('catalog.coach_not_staff'));
                }
                if ($this->input('coach_name') !== null) {
                    $v->errors()->add('coach_name', __('catalog.coach_name_with_coach'));
                }
            }
        });
    }

    /**
     * Whether a change names the coach the group already has: one who left
     * the staff stays the group's coach until someone else is chosen, so
     * that the group's other fields can still be changed.
     */
    private function keepsItsCoach(int $coach): bool
    {
        $group = $this->route('group');

        return is_string($group)
            && Group::query()->where('gym_id', GymAccess::gym($this)->id)->where('id', $group)->value('coach_id') === $coach;
    }
}

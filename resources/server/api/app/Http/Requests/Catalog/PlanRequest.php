<?php

namespace App\Http\Requests\Catalog;

use App\Http\Middleware\GymAccess;
use App\Models\Plan;
use App\Models\Section;
use App\Services\Catalog\ClassTimes;
use App\Services\Catalog\Sports;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;
use Illuminate\Validation\Validator;

/**
 * A plan's body, for a new plan or a change: name, price and duration
 * always; the other fields when sent. `section_ids` may name only the gym's
 * own sections; `time_slots` are {start, end} times of the day "HH:MM".
 */
class PlanRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'name' => 'required|string|max:100',
            'price' => 'required|numeric|min:0|max:9999999999',
            'duration_days' => 'required|integer|min:1|max:3650',
            'sessions_limit' => 'sometimes|nullable|integer|min:1|max:100000',
            'description' => 'sometimes|nullable|string|max:2000',
            'features' => 'sometimes|nullable|array|max:50',
            'features.*' => 'nullable|string|max:200',
            'is_featured' => 'sometimes|boolean',
            'section_ids' => 'sometimes|nullable|array|max:200',
            'section_ids.*' => 'string|max:36',
            'sport' => ['sometimes', 'nullable', Rule::in(Sports::ALL)],
            'allowed_days' => 'sometimes|nullable|array|max:7',
            'allowed_days.*' => 'integer|between:0,6',
            'time_slots' => 'sometimes|nullable|array|max:20',
            'weekly_limit' => 'sometimes|nullable|integer|min:1|max:100',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('catalog.attributes');
    }

    public function withValidator(Validator $validator): void
    {
        $validator->after(function (Validator $v): void {
            $ids = $this->input('section_ids');
            if (is_array($ids) && $ids !== [] && ! $v->errors()->has('section_ids*') && $this->unknownSections($ids) !== []) {
                $v->errors()->add('section_ids', __('catalog.unknown_section'));
            }
            $slots = $this->input('time_slots');
            if (is_array($slots)) {
                $problem = ClassTimes::problem($slots, false);
                if ($problem !== null) {
                    $v->errors()->add('time_slots', __($problem === 'format' ? 'catalog.slot_format' : 'catalog.slot_end_before_start'));
                }
            }
        });
    }

    /**
     * The listed ids that are neither a section of the gym nor already in
     * the plan's list: a deleted section stays in the lists of the plans
     * that had it, and the page sends it back with the plan's other changes.
     *
     * @param  list<string>  $ids
     * @return list<string>
     */
    private function unknownSections(array $ids): array
    {
        $gym = GymAccess::gym($this);
        $ids = array_values(array_unique($ids));
        $known = Section::query()->where('gym_id', $gym->id)->whereIn('id', $ids)->pluck('id')->all();
        if (is_string($plan = $this->route('plan'))) {
            $known = array_merge($known, Plan::query()->where('gym_id', $gym->id)->where('id', $plan)->value('section_ids') ?? []);
        }

        return array_values(array_diff($ids, $known));
    }
}

<?php

namespace App\Services\Catalog;

use App\Models\Gym;
use App\Models\Plan;
use App\Models\Section;
use Illuminate\Support\Collection;

/**
 * A gym's membership plans. Hidden plans (is_active false) are kept out of
 * the app and the desk's choices but stay listed for the plans page;
 * deleted plans are soft-deleted, so memberships sold with them keep their
 * plan, and are listed nowhere.
 */
class Plans
{
    /** @return list<array<string, mixed>> */
    public function list(Gym $gym, bool $withHidden): array
    {
        $plans = Plan::query()->where('gym_id', $gym->id)
            ->when(! $withHidden, fn ($q) => $q->where('is_active', true))
            ->orderBy('price')->orderBy('name')->orderBy('id')
            ->get();

        return $this->answer($gym, $plans);
    }

    public function find(Gym $gym, string $id): Plan
    {
        return Plan::query()->where('gym_id', $gym->id)->where('id', $id)->firstOrFail();
    }

    /** @param  array<string, mixed>  $data  a valid plan body (App\Http\Requests\Catalog\PlanRequest) */
    public function create(Gym $gym, array $data): Plan
    {
        $plan = new Plan(['gym_id' => $gym->id]);
        $plan->fill($this->fields($data))->save();

        return $plan;
    }

    /**
     * Changes the fields the body holds; the others keep their values.
     *
     * @param  array<string, mixed>  $data
     */
    public function update(Plan $plan, array $data): Plan
    {
        $plan->fill($this->fields($data))->save();

        return $plan;
    }

    /** Shows a hidden plan or hides a shown one. */
    public function toggle(Plan $plan): Plan
    {
        $plan->is_active = ! $plan->is_active;
        $plan->save();

        return $plan;
    }

    public function delete(Plan $plan): void
    {
        $plan->delete();
    }

    /** @return array<string, mixed> */
    public function toApi(Gym $gym, Plan $plan): array
    {
        return $this->answer($gym, collect([$plan]))[0];
    }

    /**
     * The plans as the API shows them; `sections` names the listed sections
     * that still exist, in the plan's order (null for every section).
     *
     * @param  Collection<int, Plan>  $plans
     * @return list<array<string, mixed>>
     */
    private function answer(Gym $gym, Collection $plans): array
    {
        $listed = $plans->pluck('section_ids')->filter()->flatten()->unique()->values()->all();
        $names = $listed === [] ? collect() : Section::query()->where('gym_id', $gym->id)->whereIn('id', $listed)->pluck('name', 'id');

        return $plans->map(static function (Plan $p) use ($names): array {
            $sections = null;
            if ($p->section_ids !== null) {
                $sections = [];
                foreach ($p->section_ids as $id) {
                    if (isset($names[$id])) {
                        $sections[] = ['id' => $id, 'name' => $names[$id]];
                    }
                }
            }

            return [
                'id' => $p->id,
                'name' => $p->name,
                'price' => $p->price,
                'duration_days' => $p->duration_days,
                'sessions_limit' => $p->sessions_limit,
                'description' => $p->description,
                'features' => $p->features ?? [],
                'is_featured' => (bool) $p->is_featured,
                'is_active' => (bool) $p->is_active,
                'section_ids' => $p->section_ids,
                'sections' => $sections,
                'sport' => $p->sport,
                'allowed_days' => $p->allowed_days,
                'time_slots' => $p->time_slots,
                'weekly_limit' => $p->weekly_limit,
                'created_at' => $p->created_at?->toIso8601ZuluString(),
            ];
        })->values()->all();
    }

    /**
     * @param  array<string, mixed>  $data
     * @return array<string, mixed>
     */
    private function fields(array $data): array
    {
        $fields = array_intersect_key($data, array_flip([
            'name', 'price', 'duration_days', 'sessions_limit', 'description', 'is_featured', 'sport', 'weekly_limit',
        ]));
        if (array_key_exists('features', $data)) {
            $fields['features'] = self::features($data['features'] ?? []);
        }
        if (array_key_exists('section_ids', $data)) {
            $fields['section_ids'] = $data['section_ids'] === null ? null : array_values(array_unique($data['section_ids']));
        }
        if (array_key_exists('allowed_days', $data)) {
            $fields['allowed_days'] = $data['allowed_days'] === null ? null : array_values(array_unique(array_map('intval', $data['allowed_days'])));
        }
        if (array_key_exists('time_slots', $data)) {
            $fields['time_slots'] = $data['time_slots'] === null ? null : ClassTimes::clean($data['time_slots'], false);
        }

        return $fields;
    }

    /**
     * The features as kept: trimmed texts, blank ones dropped.
     *
     * @param  array<mixed>  $features
     * @return list<string>
     */
    public static function features(array $features): array
    {
        $out = [];
        foreach ($features as $feature) {
            $text = is_string($feature) ? trim($feature) : '';
            if ($text !== '') {
                $out[] = $text;
            }
        }

        return $out;
    }
}

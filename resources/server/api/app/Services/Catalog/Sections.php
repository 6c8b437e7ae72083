<?php

namespace App\Services\Catalog;

use App\Models\Gym;
use App\Models\Section;
use Illuminate\Support\Collection;

/**
 * A gym's sections. Deleting one removes it for good; plans keep its id in
 * their lists (they then name only the sections that still exist) and
 * members who had only that section get in through the main entrance.
 */
class Sections
{
    /** @return list<array<string, mixed>> */
    public function list(Gym $gym): array
    {
        return $this->answer($gym, Section::query()->where('gym_id', $gym->id)->orderBy('name')->orderBy('id')->get());
    }

    public function find(Gym $gym, string $id): Section
    {
        return Section::query()->where('gym_id', $gym->id)->where('id', $id)->firstOrFail();
    }

    /** @param  array<string, mixed>  $data */
    public function create(Gym $gym, array $data): Section
    {
        return Section::query()->create(['gym_id' => $gym->id] + $this->fields($data, new Section(['counts_at_door' => false])));
    }

    /** @param  array<string, mixed>  $data */
    public function update(Section $section, array $data): Section
    {
        $section->fill($this->fields($data, $section))->save();

        return $section;
    }

    public function delete(Section $section): void
    {
        $section->delete();
    }

    /** @return array<string, mixed> */
    public function toApi(Gym $gym, Section $section): array
    {
        return $this->answer($gym, collect([$section]))[0];
    }

    /**
     * The sections as the API shows them.
     *
     * @param  Collection<int, Section>  $sections
     * @return list<array<string, mixed>>
     */
    private function answer(Gym $gym, Collection $sections): array
    {
        $devices = $this->deviceCounts($gym, $sections->pluck('id')->all());

        return $sections->map(static fn (Section $s): array => [
            'id' => $s->id,
            'name' => $s->name,
            'counts_at_door' => (bool) $s->counts_at_door,
            'devices_count' => $devices[$s->id] ?? 0,
            'sport' => $s->sport,
        ])->values()->all();
    }

    /**
     * How many terminals are placed at each of the sections, by section id.
     * The gym has no terminals on this server yet, so every count is 0.
     *
     * @param  list<string>  $sectionIds
     * @return array<string, int>
     */
    private function deviceCounts(Gym $gym, array $sectionIds): array
    {
        return [];
    }

    /**
     * @param  array<string, mixed>  $data
     * @return array<string, mixed>
     */
    private function fields(array $data, Section $current): array
    {
        return [
            'name' => $data['name'],
            'counts_at_door' => (bool) ($data['counts_at_door'] ?? $current->counts_at_door),
            'sport' => array_key_exists('sport', $data) ? $data['sport'] : $current->sport,
        ];
    }
}

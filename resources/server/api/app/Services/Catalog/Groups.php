<?php

namespace App\Services\Catalog;

use App\Models\Group;
use App\Models\Gym;
use App\Models\Member;
use App\Models\User;
use App\Services\Members\ActiveMemberships;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Collection;
use Illuminate\Support\Facades\DB;

/**
 * A gym's training groups. A group's members are the gym's members (not in
 * the bin) whose current membership is for the group: active, started and
 * not ended on the gym's today, with visits left. Deleting a group only
 * hides it (soft delete): memberships keep it until they end.
 */
class Groups
{
    /** The colours a group may be shown in, in the order the page offers them. */
    public const COLORS = ['#65a30d', '#0891b2', '#2563eb', '#7c3aed', '#db2777', '#dc2626', '#ea580c', '#ca8a04'];

    /** @return list<array<string, mixed>> */
    public function list(Gym $gym, bool $withInactive): array
    {
        $groups = Group::query()->where('gym_id', $gym->id)
            ->when(! $withInactive, fn ($q) => $q->where('is_active', true))
            ->orderBy('name')->orderBy('id')
            ->get();

        return $this->answer($gym, $groups);
    }

    public function find(Gym $gym, string $id): Group
    {
        return Group::query()->where('gym_id', $gym->id)->where('id', $id)->firstOrFail();
    }

    /** @param  array<string, mixed>  $data  a valid group body (App\Http\Requests\Catalog\GroupRequest) */
    public function create(Gym $gym, array $data): Group
    {
        $group = new Group(['gym_id' => $gym->id]);
        $group->fill($this->fields($data))->save();

        return $group;
    }

    /**
     * Changes the fields the body holds (a body may hold only `is_active`);
     * the others keep their values.
     *
     * @param  array<string, mixed>  $data
     */
    public function update(Group $group, array $data): Group
    {
        $group->fill($this->fields($data))->save();

        return $group;
    }

    public function delete(Group $group): void
    {
        $group->delete();
    }

    /** @return array<string, mixed> */
    public function toApi(Gym $gym, Group $group): array
    {
        return $this->answer($gym, collect([$group]))[0];
    }

    /**
     * The group's members, by name, each with the end of their current
     * membership for the group.
     *
     * @return list<array<string, mixed>>
     */
    public function members(Gym $gym, Group $group): array
    {
        $ends = $this->current($gym)
            ->where('memberships.group_id', $group->id)
            ->groupBy('memberships.gym_member_id')
            ->selectRaw('memberships.gym_member_id as member_id, max(memberships.end_date) as end_date')
            ->get()->pluck('end_date', 'member_id');
        $members = Member::query()->where('gym_id', $gym->id)->whereIn('id', $ends->keys()->all())
            ->orderBy('full_name')->orderBy('id')->get();

        return $members->map(static fn (Member $m): array => [
            'id' => $m->id,
            'full_name' => $m->full_name,
            'photo' => $m->photoUrl(),
            'phone' => $m->phone,
            'current_membership' => ['end_date' => $ends[$m->id]],
        ])->values()->all();
    }

    /**
     * The current memberships of the gym's members that are not in the bin.
     */
    private function current(Gym $gym): Builder
    {
        $today = $gym->today();

        $query = DB::table('memberships')
            ->where('memberships.gym_id', $gym->id)
            ->join('gym_members', 'gym_members.id', '=', 'memberships.gym_member_id')
            ->where('gym_members.gym_id', $gym->id)
            ->whereNull('gym_members.deleted_at');

        return ActiveMemberships::on($query, $today, 'memberships.');
    }

    /**
     * @param  Collection<int, Group>  $groups
     * @return list<array<string, mixed>>
     */
    private function answer(Gym $gym, Collection $groups): array
    {
        if ($groups->isEmpty()) {
            return [];
        }
        $counts = $this->current($gym)
            ->whereIn('memberships.group_id', $groups->pluck('id')->all())
            ->groupBy('memberships.group_id')
            ->selectRaw('memberships.group_id as group_id, count(distinct memberships.gym_member_id) as members')
            ->get()->pluck('members', 'group_id');
        $coaches = User::query()->whereIn('id', $groups->pluck('coach_id')->filter()->unique()->values()->all())->pluck('name', 'id');

        return $groups->map(static fn (Group $g): array => [
            'id' => $g->id,
            'name' => $g->name,
            'description' => $g->description,
            'capacity' => $g->capacity,
            'members_count' => (int) ($counts[$g->id] ?? 0),
            'coach_id' => $g->coach_id,
            'coach_name' => $g->coach_name,
            'coach' => $g->coach_id !== null && isset($coaches[$g->coach_id]) ? ['id' => $g->coach_id, 'name' => $coaches[$g->coach_id]] : null,
            'color' => $g->color,
            'sport' => $g->sport,
            'is_active' => (bool) $g->is_active,
            'schedule' => $g->schedule ?? [],
            'created_at' => $g->created_at?->toIso8601ZuluString(),
        ])->values()->all();
    }

    /**
     * @param  array<string, mixed>  $data
     * @return array<string, mixed>
     */
    private function fields(array $data): array
    {
        $fields = array_intersect_key($data, array_flip([
            'name', 'description', 'capacity', 'coach_id', 'coach_name', 'color', 'sport', 'is_active',
        ]));
        if (array_key_exists('coach_id', $data) && $data['coach_id'] !== null) {
            $fields['coach_name'] = null;
        }
        if (array_key_exists('schedule', $data)) {
            $fields['schedule'] = ClassTimes::clean($data['schedule'], true);
        }

        return $fields;
    }
}

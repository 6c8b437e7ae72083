<?php

namespace App\Services\Admin;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Services\Members\ActiveMemberships;
use App\Support\GymClock;
use App\Support\Like;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Collection;
use Illuminate\Support\Facades\DB;

/**
 * The platform's gyms for its administrators: newest first, PER_PAGE a
 * page, searched in name, code, city and wilaya. A row is {id, name,
 * created_at, code, wilaya, city, active_members_count, is_verified};
 * active_members_count counts the gym's members outside the bin with a
 * membership active on the gym's today (ActiveMemberships), for the whole
 * page in one grouped query.
 */
final class AdminGyms
{
    public const PER_PAGE = 20;

    /** @param array{search?: ?string, page?: ?int} $filters */
    public function page(array $filters): array
    {
        $query = DB::table('gyms');
        $search = mb_strtolower(trim((string) ($filters['search'] ?? '')));
        if ($search !== '') {
            $query->where(static function (Builder $w) use ($search): void {
                Like::where($w, 'lower(name)', $search);
                Like::where($w, 'lower(code)', $search, or: true);
                Like::where($w, 'lower(city)', $search, or: true);
                Like::where($w, 'lower(wilaya)', $search, or: true);
            });
        }

        return NewestFirst::page($query, Gym::class, $filters['page'] ?? null, self::PER_PAGE, fn (Collection $gyms): array => $this->rows($gyms));
    }

    /** Turns the gym's verification on or off; answers its row. */
    public function toggleVerification(int $id): array
    {
        $gym = Gym::query()->find($id);
        if ($gym === null) {
            throw new ApiException(404, 'not_found', __('admin.gym_not_found'));
        }
        $gym->forceFill(['is_verified' => ! $gym->is_verified])->save();

        return $this->rows(collect([$gym]))[0];
    }

    /**
     * @param  Collection<int, Gym>  $gyms
     * @return list<array<string, mixed>>
     */
    private function rows(Collection $gyms): array
    {
        $counts = $this->activeMembers($gyms);

        return $gyms->map(static fn (Gym $gym): array => [
            'id' => $gym->id,
            'name' => $gym->name,
            'created_at' => $gym->created_at?->toIso8601ZuluString(),
            'code' => $gym->code,
            'wilaya' => $gym->wilaya,
            'city' => $gym->city,
            'active_members_count' => (int) ($counts[$gym->id] ?? 0),
            'is_verified' => (bool) $gym->is_verified,
        ])->values()->all();
    }

    /**
     * The number of members with a membership active today for each of the
     * gyms, each gym on its own calendar day, in one query.
     *
     * @param  Collection<int, Gym>  $gyms
     * @return array<int, int>
     */
    private function activeMembers(Collection $gyms): array
    {
        if ($gyms->isEmpty()) {
            return [];
        }
        $now = Carbon::now();
        $byDay = [];
        foreach ($gyms as $gym) {
            $byDay[GymClock::today($gym, $now)][] = $gym->id;
        }

        return DB::table('memberships as ms')
            ->join('gym_members as m', static fn ($join) => $join->on('m.id', '=', 'ms.gym_member_id')->on('m.gym_id', '=', 'ms.gym_id'))
            ->whereNull('m.deleted_at')
            ->where(static function (Builder $w) use ($byDay): void {
                foreach ($byDay as $day => $ids) {
                    $w->orWhere(static fn (Builder $q) => ActiveMemberships::on($q->whereIn('ms.gym_id', $ids), (string) $day, 'ms.'));
                }
            })
            ->groupBy('ms.gym_id')
            ->selectRaw('ms.gym_id as gym_id, count(distinct ms.gym_member_id) as active')
            ->pluck('active', 'gym_id')
            ->map(static fn ($n): int => (int) $n)
            ->all();
    }
}

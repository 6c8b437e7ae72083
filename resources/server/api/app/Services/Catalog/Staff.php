<?php

namespace App\Services\Catalog;

use App\Models\Gym;
use App\Models\GymStaff;

/**
 * Who is on a gym's staff, as the pages that pick a staff member (a group's
 * coach) and the staff page list them: the owner first, then by role and
 * name.
 */
class Staff
{
    private const ROLE_ORDER = ['owner', 'manager', 'receptionist', 'trainer'];

    /** @return list<array<string, mixed>> */
    public function list(Gym $gym): array
    {
        $entries = GymStaff::query()->where('gym_id', $gym->id)->with('user')->get()
            ->filter(static fn (GymStaff $s): bool => $s->user !== null)
            ->sortBy(static fn (GymStaff $s): array => [
                array_search($s->role, self::ROLE_ORDER, true) === false ? count(self::ROLE_ORDER) : array_search($s->role, self::ROLE_ORDER, true),
                mb_strtolower($s->user->name),
                $s->id,
            ]);

        return $entries->map(static fn (GymStaff $s): array => self::entry($s))->values()->all();
    }

    /**
     * A staff entry as the lists and the staff page's changes answer it;
     * never with the account's password or tokens.
     *
     * @return array{id: int, role: string, user: array{id: int, name: string, phone: ?string, email: ?string, avatar: ?string}}
     */
    public static function entry(GymStaff $s): array
    {
        return [
            'id' => $s->id,
            'role' => $s->role,
            'user' => [
                'id' => $s->user->id,
                'name' => $s->user->name,
                'phone' => $s->user->phone,
                'email' => $s->user->email,
                'avatar' => $s->user->avatar !== null ? asset('storage/' . $s->user->avatar) : null,
            ],
        ];
    }

    /** Whether the user is on the gym's staff. */
    public function isStaff(Gym $gym, mixed $userId): bool
    {
        return is_int($userId) && GymStaff::query()->where('gym_id', $gym->id)->where('user_id', $userId)->exists();
    }
}

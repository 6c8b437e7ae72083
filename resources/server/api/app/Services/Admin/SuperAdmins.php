<?php

namespace App\Services\Admin;

use App\Models\Role;
use App\Models\User;
use Illuminate\Support\Facades\DB;

/**
 * The platform's administrators: the users holding the platform role
 * ROLE in role_user. Such a user may also be on a gym's staff, with a staff
 * role there like anyone else.
 */
final class SuperAdmins
{
    public const ROLE = 'super_admin';

    public static function is(?User $user): bool
    {
        return $user !== null && DB::table('role_user')
            ->join('roles', 'roles.id', '=', 'role_user.role_id')
            ->where('role_user.user_id', $user->id)->where('roles.name', self::ROLE)
            ->exists();
    }

    /** Gives the user the role; answers false when they held it already. */
    public static function grant(User $user): bool
    {
        $role = Role::query()->firstOrCreate(['name' => self::ROLE]);
        if ($user->roles()->whereKey($role->id)->exists()) {
            return false;
        }
        $user->roles()->attach($role->id);

        return true;
    }
}

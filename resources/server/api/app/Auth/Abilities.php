<?php

namespace App\Auth;

use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Support\Facades\DB;

/**
 * The abilities each role grants, as the roles and permissions tables hold
 * them (RolesAndPermissionsSeeder fills them), listed in the canonical order
 * of RolesAndPermissionsSeeder::ABILITIES. Read once per instance.
 */
final class Abilities
{
    /** @var array<string, list<string>>|null */
    private ?array $byRole = null;

    /** @return list<string> */
    public function of(string $role): array
    {
        if ($this->byRole === null) {
            $this->byRole = $this->load();
        }

        return $this->byRole[$role] ?? [];
    }

    /** @return array<string, list<string>> */
    private function load(): array
    {
        $rows = DB::table('roles')
            ->join('permission_role', 'permission_role.role_id', '=', 'roles.id')
            ->join('permissions', 'permissions.id', '=', 'permission_role.permission_id')
            ->get(['roles.name as role', 'permissions.name as ability']);

        $rank = array_flip(RolesAndPermissionsSeeder::ABILITIES);
        $byRole = [];
        foreach ($rows as $row) {
            $byRole[$row->role][] = $row->ability;
        }
        foreach ($byRole as &$abilities) {
            usort($abilities, static fn (string $a, string $b): int => ($rank[$a] ?? PHP_INT_MAX) <=> ($rank[$b] ?? PHP_INT_MAX) ?: strcmp($a, $b));
        }

        return $byRole;
    }
}

<?php

namespace Database\Seeders;

use App\Models\Permission;
use App\Models\Role;
use Illuminate\Database\Seeder;
use Illuminate\Support\Facades\DB;

/**
 * Brings the roles, the abilities and which role holds which ability to the
 * state below. Running it again changes nothing; a role's abilities are set
 * to exactly its list, so a changed list takes effect on the next run.
 */
class RolesAndPermissionsSeeder extends Seeder
{
    public const ABILITIES = [
        'view_dashboard',
        'record_attendance',
        'sell_sessions',
        'approve_requests',
        'manage_members',
        'view_reports',
        'view_payments',
        'manage_plans',
        'sell_products',
        'manage_shop',
        'manage_gym',
        'manage_staff',
    ];

    /**
     * Owner: everything. Manager: everything but the gym's statistics
     * (view_reports); which staff a manager may change is the staff
     * endpoints' rule. Receptionist: the front desk (check-ins, members,
     * requests, payments, single sessions and shop sales). Trainer:
     * check-ins and member lookup.
     *
     * @return array<string, list<string>>
     */
    public static function roles(): array
    {
        $all = self::ABILITIES;

        return [
            'owner' => $all,
            'manager' => array_values(array_diff($all, ['view_reports'])),
            'receptionist' => [
                'view_dashboard',
                'record_attendance',
                'sell_sessions',
                'approve_requests',
                'manage_members',
                'view_payments',
                'sell_products',
            ],
            'trainer' => ['view_dashboard', 'record_attendance'],
            'super_admin' => $all,
        ];
    }

    public function run(): void
    {
        DB::transaction(function (): void {
            foreach (self::ABILITIES as $name) {
                Permission::query()->firstOrCreate(['name' => $name]);
            }
            $ids = Permission::query()->whereIn('name', self::ABILITIES)->pluck('id', 'name');

            foreach (self::roles() as $name => $abilities) {
                $role = Role::query()->firstOrCreate(['name' => $name]);
                $role->permissions()->sync(array_map(static fn (string $a) => $ids[$a], $abilities));
            }
        });
    }
}

<?php

namespace Tests\Feature\Catalog;

use App\Models\GymStaff;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\TestCase;

class StaffTest extends TestCase
{
    use RefreshDatabase;

    public function test_the_staff_of_the_gym_only_owner_first(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $owner = Accounts::user(['name' => 'Zineb']);
        $gym = Accounts::gym($owner, 'owner');
        $trainer = Accounts::user(['name' => 'Amine']);
        $entry = GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $trainer->id, 'role' => 'trainer']);
        Accounts::gym(Accounts::user(['name' => 'Elsewhere']), 'owner', 'Other Gym');

        $staff = $this->getJson("/api/v1/gyms/{$gym->id}/staff", Accounts::bearer(Accounts::token($owner)))->assertOk()->json('data');

        $this->assertSame(['Zineb', 'Amine'], array_column(array_column($staff, 'user'), 'name'));
        $this->assertSame(['owner', 'trainer'], array_column($staff, 'role'));
        $this->assertSame($entry->id, $staff[1]['id']);
        $this->assertSame(['id' => $trainer->id, 'name' => 'Amine', 'phone' => $trainer->phone, 'email' => $trainer->email, 'avatar' => null], $staff[1]['user']);
    }
}

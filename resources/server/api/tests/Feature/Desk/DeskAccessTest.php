<?php

namespace Tests\Feature\Desk;

use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\TestCase;

class DeskAccessTest extends TestCase
{
    use RefreshDatabase;

    /**
     * The desk copy holds the members' records and money: a trainer, who
     * records visits but neither manages members nor sees payments, gets
     * the check-in list and the faces but not the copy.
     */
    public function test_each_export_answers_the_roles_that_need_it(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $gym = Accounts::gym(Accounts::user(), 'owner');
        $tokens = Accounts::staffTokens($gym);

        $expected = [
            'desk/data' => ['owner' => 200, 'manager' => 200, 'receptionist' => 200, 'trainer' => 403, 'another gym\'s owner' => 404],
            'attendance/offline-roster' => ['owner' => 200, 'manager' => 200, 'receptionist' => 200, 'trainer' => 200, 'another gym\'s owner' => 404],
            'attendance/faces' => ['owner' => 200, 'manager' => 200, 'receptionist' => 200, 'trainer' => 200, 'another gym\'s owner' => 404],
        ];
        foreach ($expected as $path => $statuses) {
            foreach ($statuses as $role => $status) {
                $this->getJson("/api/v1/gyms/{$gym->id}/$path", Accounts::bearer($tokens[$role]))->assertStatus($status);
            }
            $this->getJson("/api/v1/gyms/{$gym->id}/$path")->assertStatus(401);
        }
    }
}

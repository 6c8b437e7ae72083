<?php

namespace Tests\Feature\Desk;

use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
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

    public function test_the_faces_answer_is_a_full_one_without_templates_yet(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $owner = Accounts::user();
        $gym = Accounts::gym($owner, 'owner');
        Carbon::setTestNow('2026-03-13 10:00:00.250');

        foreach (['', '?since=2026-03-13T09:00:00.000Z'] as $query) {
            $this->getJson("/api/v1/gyms/{$gym->id}/attendance/faces$query", Accounts::bearer(Accounts::token($owner)))->assertOk()
                ->assertExactJson(['data' => ['full' => true, 'generated_at' => '2026-03-13T10:00:00.250Z', 'enabled' => true,
                    'model' => 'mobilefacenet-128-v1', 'faces' => [], 'removed' => []]]);
        }
        $this->getJson("/api/v1/gyms/{$gym->id}/attendance/faces?since=soon", Accounts::bearer(Accounts::token($owner)))
            ->assertStatus(422)->assertJsonValidationErrors('since');
        Carbon::setTestNow();
    }
}

<?php

namespace Tests\Feature\Members;

use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\Member;
use App\Models\Membership;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\TestCase;

/** Every members route against every role: manage_members or nothing. */
class MemberAbilitiesTest extends TestCase
{
    use RefreshDatabase;

    public function test_only_roles_that_manage_members_reach_the_members_routes(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $gym = Accounts::gym(Accounts::user(), 'owner');
        $tokens = [];
        foreach (['owner', 'manager', 'receptionist', 'trainer'] as $role) {
            $user = Accounts::user();
            GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $user->id, 'role' => $role]);
            $tokens[$role] = Accounts::token($user);
        }
        $outsider = Accounts::user();
        Accounts::gym($outsider, 'owner', 'Their own gym');
        $tokens['another gym\'s owner'] = Accounts::token($outsider);

        $expected = ['owner' => 'ok', 'manager' => 'ok', 'receptionist' => 'ok', 'trainer' => 403, 'another gym\'s owner' => 404];
        $routes = [
            'list' => static fn (Member $m, Membership $ms) => ['GET', 'members', []],
            'create' => static fn (Member $m, Membership $ms) => ['POST', 'members', ['full_name' => 'Walk-in']],
            'delete' => static fn (Member $m, Membership $ms) => ['DELETE', "members/{$m->id}", []],
            'cancel' => static fn (Member $m, Membership $ms) => ['POST', "members/{$m->id}/memberships/{$ms->id}/cancel", ['refund' => true]],
            'bin' => static fn (Member $m, Membership $ms) => ['GET', 'member-bin', []],
            'restore' => static fn (Member $m, Membership $ms) => ['POST', 'member-bin/restore', ['ids' => [$m->id]]],
            'delete for good' => static fn (Member $m, Membership $ms) => ['POST', 'member-bin/delete', ['ids' => [$m->id]]],
            'empty the bin' => static fn (Member $m, Membership $ms) => ['DELETE', 'member-bin', []],
        ];

        foreach ($routes as $name => $route) {
            foreach ($expected as $role => $outcome) {
                $member = Member::factory()->gym($gym)->create(str_contains($name, 'good') || $name === 'restore' ? ['deleted_at' => now(), 'purge_at' => now()->addWeek()] : []);
                $membership = Membership::factory()->member($member)->create();
                [$method, $path, $body] = $route($member, $membership);

                $status = $this->json($method, "/api/v1/gyms/{$gym->id}/$path", $body, Accounts::bearer($tokens[$role]))->getStatusCode();

                if ($outcome === 'ok') {
                    $this->assertTrue($status >= 200 && $status < 300, "$name as $role: $status");
                } else {
                    $this->assertSame($outcome, $status, "$name as $role");
                }
            }
        }
        // The refused calls changed nothing: only the three allowed roles created and canceled.
        $this->assertSame(3, Member::query()->where('full_name', 'Walk-in')->count());
        $this->assertSame(3, Membership::query()->where('status', 'canceled')->count());
    }
}

<?php

namespace Tests\Feature\Catalog;

use App\Models\EditorDevice;
use App\Models\Group;
use App\Models\GymStaff;
use App\Models\Plan;
use App\Models\Section;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\TestCase;

/**
 * Who may call the plans, sections, groups, staff and editor routes: each
 * staff role of the gym, and the owner of another gym, who is told the gym
 * does not exist. A refused call changes nothing.
 */
class AbilitiesTest extends TestCase
{
    use RefreshDatabase;

    private const TABLES = ['plans', 'sections', 'groups', 'editor_devices'];

    private const PLANS = ['owner', 'manager'];

    private const STAFF = ['owner', 'manager', 'receptionist', 'trainer'];

    /** @return array<string, array{string, string, array<string, mixed>, list<string>}> method, path, body, roles let through */
    private static function routes(): array
    {
        $plan = ['name' => 'Monthly', 'price' => 3000, 'duration_days' => 30];
        $group = ['name' => 'Juniors', 'schedule' => [['day' => 6, 'start' => '18:00', 'end' => '19:30']]];

        return [
            'create a plan' => ['POST', '/plans', $plan, self::PLANS],
            'change a plan' => ['PUT', '/plans/{plan}', $plan, self::PLANS],
            'hide a plan' => ['POST', '/plans/{plan}/toggle-status', [], self::PLANS],
            'delete a plan' => ['DELETE', '/plans/{plan}', [], self::PLANS],
            'create a section' => ['POST', '/sections', ['name' => 'Pool'], self::PLANS],
            'change a section' => ['PUT', '/sections/{section}', ['name' => 'Ring'], self::PLANS],
            'delete a section' => ['DELETE', '/sections/{section}', [], self::PLANS],
            'create a group' => ['POST', '/groups', $group, self::PLANS],
            'change a group' => ['PUT', '/groups/{group}', $group, self::PLANS],
            'switch a group off' => ['PUT', '/groups/{group}', ['is_active' => false], self::PLANS],
            'delete a group' => ['DELETE', '/groups/{group}', [], self::PLANS],
            'claim the editor' => ['PUT', '/editor', ['device_name' => 'Front desk PC'], self::PLANS],
            'clear the editor' => ['DELETE', '/editor', [], self::PLANS],
            'editor heartbeat' => ['POST', '/editor/heartbeat', ['pending' => 0], self::STAFF],
            'read the plans' => ['GET', '/plans', [], self::STAFF],
            'read the groups' => ['GET', '/groups', [], self::STAFF],
            'read a group roster' => ['GET', '/groups/{group}/members', [], ['owner', 'manager', 'receptionist']],
            'read the staff' => ['GET', '/staff', [], self::PLANS],
            'read the editor' => ['GET', '/editor', [], self::STAFF],
        ];
    }

    /** @return array<string, array{string, string}> */
    public static function calls(): array
    {
        $cases = [];
        foreach (array_keys(self::routes()) as $route) {
            foreach ([...self::STAFF, 'another gym'] as $who) {
                $cases["$route as $who"] = [$route, $who];
            }
        }

        return $cases;
    }

    /** @dataProvider calls */
    public function test_who_may_call_each_route(string $route, string $who): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        Carbon::setTestNow('2026-12-16 09:30:00');
        $owner = Accounts::user();
        $gym = Accounts::gym($owner, 'owner');
        $users = ['owner' => $owner];
        foreach (['manager', 'receptionist', 'trainer'] as $role) {
            $users[$role] = Accounts::user();
            GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $users[$role]->id, 'role' => $role]);
        }
        $users['another gym'] = Accounts::user();
        Accounts::gym($users['another gym'], 'owner', 'Other Gym');
        $ids = [
            '{plan}' => Plan::factory()->gym($gym)->create()->id,
            '{section}' => Section::factory()->gym($gym)->create()->id,
            '{group}' => Group::factory()->gym($gym)->create()->id,
        ];
        EditorDevice::query()->create([
            'gym_id' => $gym->id, 'device_id' => 'desk-1', 'device_name' => 'Front desk PC', 'claimed_by' => $owner->id,
            'claimed_at' => Carbon::now(), 'seen_at' => Carbon::now(),
        ]);
        $before = $this->snapshot();

        [$method, $path, $body, $allowed] = self::routes()[$route];
        $answer = $this->json(
            $method,
            "/api/v1/gyms/{$gym->id}" . strtr($path, $ids),
            $body,
            Accounts::bearer(Accounts::token($users[$who])) + ['X-Desk-Device' => 'desk-1']
        );

        if (in_array($who, $allowed, true)) {
            $this->assertTrue($answer->isSuccessful(), "$route as $who: {$answer->getStatusCode()} {$answer->getContent()}");
        } else {
            $answer->assertStatus($who === 'another gym' ? 404 : 403);
            $this->assertSame($before, $this->snapshot(), 'a refused call changed something');
        }
    }

    /** @return array<string, list<array<string, mixed>>> */
    private function snapshot(): array
    {
        $out = [];
        foreach (self::TABLES as $table) {
            $out[$table] = DB::table($table)->orderBy('id')->get()->map(static fn ($r) => (array) $r)->all();
        }

        return $out;
    }
}

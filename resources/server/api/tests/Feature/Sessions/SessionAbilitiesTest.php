<?php

namespace Tests\Feature\Sessions;

use App\Models\DropIn;
use App\Models\DropInType;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\TestCase;

/**
 * The single sessions' routes against every role: selling and listing need
 * sell_sessions, the types' list sell_sessions or manage_plans, changing
 * the types manage_plans; another gym's rows are not found.
 */
class SessionAbilitiesTest extends TestCase
{
    use RefreshDatabase;

    public function test_only_roles_with_the_routes_ability_reach_the_session_routes(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $gym = Accounts::gym(Accounts::user(), 'owner');
        $tokens = Accounts::staffTokens($gym);

        // Receptionists sell sessions but do not set what is sold; trainers do neither.
        $sell = ['owner' => 'ok', 'manager' => 'ok', 'receptionist' => 'ok', 'trainer' => 403, 'another gym\'s owner' => 404];
        $manage = ['receptionist' => 403] + $sell;
        $routes = [
            'the day' => [$sell, static fn (DropInType $t): array => ['GET', 'drop-ins', []]],
            'the types' => [$sell, static fn (DropInType $t): array => ['GET', 'drop-in-types', []]],
            'a new type' => [$manage, static fn (DropInType $t): array => ['POST', 'drop-in-types', ['name' => 'New ' . $t->id, 'price' => 100]]],
            'a change of type' => [$manage, static fn (DropInType $t): array => ['PUT', "drop-in-types/{$t->id}", ['name' => 'Changed ' . $t->id, 'price' => 100]]],
            'a switched off type' => [$manage, static fn (DropInType $t): array => ['PUT', "drop-in-types/{$t->id}", ['is_active' => false]]],
            'a deleted type' => [$manage, static fn (DropInType $t): array => ['DELETE', "drop-in-types/{$t->id}", []]],
        ];

        $allowed = 0;
        foreach ($routes as $name => [$expected, $route]) {
            foreach ($expected as $role => $outcome) {
                $type = DropInType::factory()->gym($gym)->create(['name' => "Type $name $role"]);
                [$method, $path, $body] = $route($type);

                $status = $this->json($method, "/api/v1/gyms/{$gym->id}/$path", $body, Accounts::bearer($tokens[$role]))->getStatusCode();

                if ($outcome === 'ok') {
                    $this->assertTrue($status >= 200 && $status < 300, "$name as $role: $status");
                    $allowed += $method !== 'GET' ? 1 : 0;
                } else {
                    $this->assertSame($outcome, $status, "$name as $role");
                }
            }
        }
        // The refused writes changed nothing.
        $this->assertSame(2, DropInType::query()->where('name', 'like', 'New %')->count());
        $this->assertSame(2, DropInType::query()->where('name', 'like', 'Changed %')->count());
        $this->assertSame(2, DropInType::query()->where('is_active', false)->count());
        $this->assertSame(2, DropInType::onlyTrashed()->count());
        $this->assertSame(8, $allowed);
    }

    public function test_another_gyms_types_and_sessions_are_not_found_from_this_gym(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $owner = Accounts::user();
        $gym = Accounts::gym($owner, 'owner');
        $theirs = DropInType::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Their gym'))->create(['name' => 'Theirs', 'price' => 900]);
        $theirSession = DropIn::factory()->of($theirs)->create();
        $headers = Accounts::bearer(Accounts::token($owner));
        $base = "/api/v1/gyms/{$gym->id}";

        $this->putJson("$base/drop-in-types/{$theirs->id}", ['name' => 'Mine', 'price' => 1], $headers)->assertNotFound();
        $this->deleteJson("$base/drop-in-types/{$theirs->id}", [], $headers)->assertNotFound();
        $this->postJson("$base/drop-ins/{$theirSession->id}/cancel", [], $headers)->assertNotFound();
        $this->postJson("$base/drop-ins", ['gym_drop_in_type_id' => $theirs->id], $headers)->assertStatus(422)->assertJsonPath('code', 'drop_in_type_not_found');
        $this->assertSame([], $this->getJson("$base/drop-in-types", $headers)->json('data'));
        $this->assertSame([], $this->getJson("$base/drop-ins", $headers)->json('data.sessions'));

        $this->assertSame(['Theirs', 900, null], [$theirs->fresh()->name, $theirs->fresh()->price, $theirs->fresh()->deleted_at]);
        $this->assertNull($theirSession->fresh()->canceled_at);
        $this->assertSame(1, DropIn::query()->count());
    }
}

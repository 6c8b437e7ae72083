<?php

namespace Tests\Feature\Members;

use App\Models\Debt;
use App\Models\DropIn;
use App\Models\DropInType;
use App\Models\Member;
use App\Models\Membership;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\TestCase;

/**
 * Every members route against every role: manage_members (sell_sessions
 * for the single sessions) or nothing.
 */
class MemberAbilitiesTest extends TestCase
{
    use RefreshDatabase;

    public function test_only_roles_with_the_routes_ability_reach_the_members_routes(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $gym = Accounts::gym(Accounts::user(), 'owner');
        $tokens = Accounts::staffTokens($gym);
        $type = DropInType::factory()->gym($gym)->create();

        // Owners, managers and receptionists both manage members and sell sessions; trainers neither.
        $expected = ['owner' => 'ok', 'manager' => 'ok', 'receptionist' => 'ok', 'trainer' => 403, 'another gym\'s owner' => 404];
        $routes = [
            'list' => static fn (array $r) => ['GET', 'members', []],
            'create' => static fn (array $r) => ['POST', 'members', ['full_name' => 'Walk-in']],
            'edit' => static fn (array $r) => ['PUT', "members/{$r['member']->id}", ['notes' => 'Edited']],
            'edit as a form' => static fn (array $r) => ['POST', "members/{$r['member']->id}/update", ['notes' => 'Edited']],
            'delete' => static fn (array $r) => ['DELETE', "members/{$r['member']->id}", []],
            'sell a membership' => static fn (array $r) => ['POST', "members/{$r['member']->id}/memberships", ['duration_days' => 30, 'price' => 1000]],
            'edit a membership' => static fn (array $r) => ['PUT', "members/{$r['member']->id}/memberships/{$r['membership']->id}", ['notes' => 'Edited']],
            'cancel' => static fn (array $r) => ['POST', "members/{$r['member']->id}/memberships/{$r['membership']->id}/cancel", ['refund' => true]],
            'add a debt' => static fn (array $r) => ['POST', "members/{$r['member']->id}/debts", ['amount' => 100]],
            'pay debts' => static fn (array $r) => ['POST', "members/{$r['member']->id}/debts/pay", ['amount' => 100]],
            'remove a debt' => static fn (array $r) => ['DELETE', "members/{$r['member']->id}/debts/{$r['debt']->id}", []],
            'sell a session' => static fn (array $r) => ['POST', 'drop-ins', ['gym_drop_in_type_id' => $r['type']->id]],
            'cancel a session' => static fn (array $r) => ['POST', "drop-ins/{$r['drop_in']->id}/cancel", []],
            'bin' => static fn (array $r) => ['GET', 'member-bin', []],
            'restore' => static fn (array $r) => ['POST', 'member-bin/restore', ['ids' => [$r['member']->id]]],
            'delete for good' => static fn (array $r) => ['POST', 'member-bin/delete', ['ids' => [$r['member']->id]]],
            'empty the bin' => static fn (array $r) => ['DELETE', 'member-bin', []],
        ];

        foreach ($routes as $name => $route) {
            foreach ($expected as $role => $outcome) {
                $member = Member::factory()->gym($gym)->create(str_contains($name, 'good') || $name === 'restore' ? ['deleted_at' => now(), 'purge_at' => now()->addWeek()] : []);
                $rows = [
                    'member' => $member,
                    'membership' => Membership::factory()->member($member)->create(),
                    'debt' => Debt::factory()->member($member)->create(),
                    'type' => $type,
                    'drop_in' => DropIn::factory()->of($type)->create(),
                ];
                [$method, $path, $body] = $route($rows);

                $status = $this->json($method, "/api/v1/gyms/{$gym->id}/$path", $body, Accounts::bearer($tokens[$role]))->getStatusCode();

                if ($outcome === 'ok') {
                    $this->assertTrue($status >= 200 && $status < 300, "$name as $role: $status");
                } else {
                    $this->assertSame($outcome, $status, "$name as $role");
                }
            }
        }
        // The refused calls changed nothing: only the three allowed roles wrote.
        $this->assertSame(3, Member::query()->where('full_name', 'Walk-in')->count());
        $this->assertSame(6, Member::query()->where('notes', 'Edited')->count(), 'edited by both routes');
        $this->assertSame(3, Membership::query()->where('status', 'canceled')->count());
        $this->assertSame(3, Membership::query()->where('notes', 'Edited')->count());
        $this->assertSame(3, DropIn::query()->whereNotNull('canceled_at')->count());
        $this->assertSame(3 + count($routes) * count($expected), DropIn::query()->count());
    }
}

<?php

namespace Tests\Feature\Members;

use App\Models\Member;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\TestCase;

/**
 * The routes of one member's page (detail, debts, new card, app codes and
 * link) against the roles: manage_members or nothing, and only for the
 * gym's own members.
 */
class MemberPageAbilitiesTest extends TestCase
{
    use RefreshDatabase;

    public function test_only_staff_who_manage_members_reach_the_gyms_own_members(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $gym = Accounts::gym(Accounts::user(), 'owner');
        $tokens = Accounts::staffTokens($gym);
        $elsewhere = Accounts::gym(Accounts::user(), 'owner', 'Elsewhere');

        $routes = [
            'detail' => ['GET', 'members/{m}', false],
            'debts' => ['GET', 'members/{m}/debts', false],
            'new card' => ['POST', 'members/{m}/card/regenerate', false],
            'reset code' => ['POST', 'members/{m}/reset-code', true],
            'link code' => ['POST', 'members/{m}/link-code', false],
            'unlink' => ['DELETE', 'members/{m}/app-link', true],
        ];
        $callers = [
            'owner' => [$tokens['owner'], $gym, 'ok'],
            'receptionist' => [$tokens['receptionist'], $gym, 'ok'],
            'trainer' => [$tokens['trainer'], $gym, 403],
            'another gym\'s owner' => [$tokens['another gym\'s owner'], $gym, 404],
            'owner, another gym\'s member' => [$tokens['owner'], $elsewhere, 404],
        ];

        foreach ($routes as $name => [$method, $path, $withApp]) {
            foreach ($callers as $caller => [$token, $memberGym, $outcome]) {
                $member = Member::factory()->gym($memberGym)->create(['user_id' => $withApp ? Accounts::user()->id : null]);
                $before = DB::table('gym_members')->where('id', $member->id)->first();

                $status = $this->json($method, "/api/v1/gyms/{$gym->id}/" . str_replace('{m}', $member->id, $path), [], Accounts::bearer($token))->getStatusCode();

                if ($outcome === 'ok') {
                    $this->assertTrue($status >= 200 && $status < 300, "$name as $caller: $status");
                } else {
                    $this->assertSame($outcome, $status, "$name as $caller");
                    $this->assertEquals($before, DB::table('gym_members')->where('id', $member->id)->first(), "$name as $caller changed the member");
                }
            }
        }
    }
}

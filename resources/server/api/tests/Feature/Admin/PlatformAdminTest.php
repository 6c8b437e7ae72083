<?php

namespace Tests\Feature\Admin;

use App\Models\ApiToken;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\User;
use App\Services\Admin\SuperAdmins;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\TestCase;

/** The platform administration: gyms to verify and accounts to ban, for platform administrators only. */
class PlatformAdminTest extends TestCase
{
    use RefreshDatabase;

    private User $admin;

    protected function setUp(): void
    {
        parent::setUp();
        $this->seed(RolesAndPermissionsSeeder::class);
        $this->withHeader('Accept-Language', 'en');
        Carbon::setTestNow('2026-03-12 10:00:00');
        $this->admin = Accounts::user(['name' => 'Admin']);
        SuperAdmins::grant($this->admin);
    }

    private function asAdmin(string $method, string $path, array $body = []): TestResponse
    {
        return $this->json($method, "/api/v1/admin$path", $body, Accounts::bearer(Accounts::token($this->admin)));
    }

    private function gym(string $name, array $attributes = [], ?string $createdAt = null): Gym
    {
        $gym = Accounts::gym(Accounts::user(), 'owner', $name);
        $gym->forceFill($attributes + ['created_at' => $createdAt ?? Carbon::now()])->save();

        return $gym;
    }

    public function test_only_platform_administrators_get_in(): void
    {
        $owner = Accounts::user();
        $gym = Accounts::gym($owner, 'owner');
        $routes = [['GET', '/gyms'], ['POST', "/gyms/{$gym->id}/toggle-verification"], ['GET', '/users'], ['POST', "/users/{$owner->id}/toggle-ban"]];

        foreach ($routes as [$method, $path]) {
            $this->json($method, "/api/v1/admin$path")->assertUnauthorized();
            $this->json($method, "/api/v1/admin$path", [], Accounts::bearer(Accounts::token($owner)))->assertForbidden()->assertJsonPath('code', 'forbidden');
        }
        $this->assertFalse($gym->fresh()->is_verified);
        $this->assertFalse($owner->fresh()->is_banned);
        $this->asAdmin('GET', '/gyms')->assertOk();
    }

    public function test_gyms_are_listed_newest_first_with_their_active_members_and_searched_by_name_code_city_or_wilaya(): void
    {
        $old = $this->gym('Iron Gym', ['code' => 'IRON01', 'city' => 'Oran', 'wilaya' => 'Oran'], '2026-01-01 10:00:00');
        $new = $this->gym('Sara_B Fitness', ['code' => 'SARA02', 'city' => 'Blida', 'wilaya' => 'Blida'], '2026-03-01 10:00:00');
        $active = Member::factory()->gym($old)->create();
        Membership::factory()->member($active)->count(2)->create();
        Membership::factory()->member(Member::factory()->gym($old)->create())->days('2026-01-01', '2026-02-01')->create();
        Membership::factory()->member(Member::factory()->gym($old)->create())->create(['sessions_total' => 4, 'sessions_used' => 4]);
        Membership::factory()->member(Member::factory()->gym($old)->create(['deleted_at' => Carbon::now()]))->create();

        $rows = $this->asAdmin('GET', '/gyms')->assertOk()->assertJsonPath('meta.total', 2)->json('data');
        $this->assertSame([$new->id, $old->id], array_column($rows, 'id'));
        $this->assertSame([
            'id' => $old->id, 'name' => 'Iron Gym', 'created_at' => '2026-01-01T10:00:00Z', 'code' => 'IRON01', 'wilaya' => 'Oran', 'city' => 'Oran',
            'active_members_count' => 1, 'is_verified' => false,
        ], $rows[1]);

        $names = fn (string $search) => array_column($this->asAdmin('GET', '/gyms?search=' . urlencode($search))->assertOk()->json('data'), 'name');
        $this->assertSame(['Iron Gym'], $names('iron'));
        $this->assertSame(['Sara_B Fitness'], $names('sara02'));
        $this->assertSame(['Sara_B Fitness'], $names('BLIDA'));
        $this->assertSame(['Sara_B Fitness'], $names('a_b'), 'an underscore is a letter, not a wildcard');
        $this->assertSame([], $names('%'));
    }

    public function test_the_gyms_list_is_paged_by_twenty_with_the_same_queries_whatever_the_page_holds(): void
    {
        $queries = function (): int {
            $count = 0;
            DB::listen(static function () use (&$count): void {
                $count++;
            });
            $this->asAdmin('GET', '/gyms?page=1')->assertOk();

            return $count;
        };
        $this->gym('First');
        $few = $queries();
        foreach (range(1, 21) as $n) {
            Membership::factory()->member(Member::factory()->gym($this->gym("Gym $n"))->create())->create();
        }
        $this->assertSame($few, $queries(), 'the counts are read for the whole page at once');

        $this->asAdmin('GET', '/gyms?page=2')->assertOk()
            ->assertJsonPath('meta.current_page', 2)->assertJsonPath('meta.last_page', 2)->assertJsonPath('meta.per_page', 20)->assertJsonPath('meta.total', 22)
            ->assertJsonCount(2, 'data');
    }

    public function test_a_gym_is_verified_and_unverified(): void
    {
        $gym = $this->gym('Iron Gym');
        $this->asAdmin('POST', "/gyms/{$gym->id}/toggle-verification")->assertOk()->assertJsonPath('data.is_verified', true);
        $this->assertTrue($gym->fresh()->is_verified);
        $this->asAdmin('POST', "/gyms/{$gym->id}/toggle-verification")->assertOk()->assertJsonPath('data.is_verified', false);
        $this->asAdmin('POST', '/gyms/999999/toggle-verification')->assertNotFound();
    }

    public function test_users_are_searched_by_name_email_or_phone_with_their_platform_roles(): void
    {
        Accounts::user(['name' => 'Karim Haddad', 'phone' => '0555123456', 'email' => 'karim@example.test']);
        $users = fn (string $search) => $this->asAdmin('GET', '/users?search=' . urlencode($search))->assertOk()->json('data');

        $this->assertSame(['Karim Haddad'], array_column($users('haddad'), 'name'));
        $this->assertSame(['Karim Haddad'], array_column($users('KARIM@'), 'name'));
        $this->assertSame(['Karim Haddad'], array_column($users('0555 12 34'), 'name'));
        $this->assertSame([
            'id' => $this->admin->id, 'name' => 'Admin', 'avatar' => null, 'email' => $this->admin->email, 'phone' => $this->admin->phone,
            'roles' => ['super_admin'], 'is_banned' => false,
        ], $users('Admin')[0]);
        $this->assertSame([], $users('Karim')[0]['roles']);
    }

    public function test_a_ban_signs_the_account_out_everywhere_and_a_platform_administrator_cannot_be_banned(): void
    {
        $user = Accounts::user();
        $token = Accounts::token($user);
        $this->getJson('/api/v1/auth/me', Accounts::bearer($token))->assertOk();

        $this->asAdmin('POST', "/users/{$user->id}/toggle-ban")->assertOk()->assertJsonPath('data.is_banned', true);
        $this->assertSame(0, ApiToken::query()->where('user_id', $user->id)->count());
        $this->getJson('/api/v1/auth/me', Accounts::bearer($token))->assertUnauthorized();

        $this->asAdmin('POST', "/users/{$user->id}/toggle-ban")->assertOk()->assertJsonPath('data.is_banned', false);
        $this->getJson('/api/v1/auth/me', Accounts::bearer($token))->assertUnauthorized();
        $this->postJson('/api/v1/auth/login', ['login' => $user->phone, 'password' => Accounts::PASSWORD, 'device_name' => 'Phone'])->assertOk();

        $other = Accounts::user();
        SuperAdmins::grant($other);
        foreach ([$other, $this->admin] as $administrator) {
            $this->asAdmin('POST', "/users/{$administrator->id}/toggle-ban")->assertForbidden()->assertJsonPath('code', 'super_admin_unbannable');
            $this->assertFalse($administrator->fresh()->is_banned);
        }
    }

    public function test_the_command_makes_an_account_a_platform_administrator_once(): void
    {
        $user = Accounts::user(['phone' => '0555987654', 'email' => 'sara@example.test']);

        $this->artisan('tarvo:make-super-admin', ['login' => '+213 555 98 76 54'])->expectsOutput("{$user->name} (#{$user->id}) is now a platform administrator.")->assertExitCode(0);
        $this->assertTrue(SuperAdmins::is($user));
        $this->artisan('tarvo:make-super-admin', ['login' => 'SARA@example.test'])->expectsOutput("{$user->name} (#{$user->id}) was already a platform administrator.")->assertExitCode(0);
        $this->assertSame(1, DB::table('role_user')->where('user_id', $user->id)->count());

        $this->artisan('tarvo:make-super-admin', ['login' => 'nobody@example.test'])->expectsOutput('No account has the login "nobody@example.test".')->assertExitCode(1);
    }
}

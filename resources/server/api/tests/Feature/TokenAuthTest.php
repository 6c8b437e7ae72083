<?php

namespace Tests\Feature;

use App\Auth\Credentials;
use App\Models\ApiToken;
use App\Models\User;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\TestCase;

class TokenAuthTest extends TestCase
{
    use RefreshDatabase;

    private User $user;

    protected function setUp(): void
    {
        parent::setUp();
        $this->seed(RolesAndPermissionsSeeder::class);
        $this->user = Accounts::user(['name' => 'Amina Benali', 'phone' => '0555123456', 'email' => 'amina@example.test']);
    }

    private function login(string $login, string $password = Accounts::PASSWORD): \Illuminate\Testing\TestResponse
    {
        return $this->postJson('/api/v1/auth/login', ['login' => $login, 'password' => $password, 'device_name' => 'Tarvo Desktop']);
    }

    /** @return array<string, array{string}> */
    public static function loginForms(): array
    {
        return [
            'phone as typed' => ['0555 12 34 56'],
            'phone in international form' => ['+213 555-12-34-56'],
            'e-mail in other case' => ['  Amina@Example.TEST '],
        ];
    }

    /** @dataProvider loginForms */
    public function test_login_gives_a_token_that_signs_requests_in_and_is_stored_only_as_its_hash(string $login): void
    {
        $answer = $this->login($login)->assertOk();

        $this->assertSame(['user', 'token'], array_keys($answer->json('data')));
        $this->assertSame($this->user->id, $answer->json('data.user.id'));
        $token = $answer->json('data.token');
        $this->assertMatchesRegularExpression('/^[0-9a-f]{64}$/', $token);
        $stored = ApiToken::query()->sole();
        $this->assertSame(hash('sha256', $token), $stored->token_hash);
        $this->assertSame('Tarvo Desktop', $stored->name);
        $this->assertStringNotContainsString($token, json_encode(DB::table('api_tokens')->get()));

        $me = $this->getJson('/api/v1/auth/me', Accounts::bearer($token))->assertOk();
        $this->assertSame(['id', 'name', 'phone', 'email', 'avatar', 'locale', 'roles', 'created_at'], array_keys($me->json('data')));
        $me->assertJsonPath('data.name', 'Amina Benali')
            ->assertJsonPath('data.phone', '0555123456')
            ->assertJsonPath('data.roles', []);
    }

    public function test_me_lists_platform_roles(): void
    {
        $this->user->roles()->attach(DB::table('roles')->where('name', 'super_admin')->value('id'));

        $this->getJson('/api/v1/auth/me', Accounts::bearer(Accounts::token($this->user)))
            ->assertJsonPath('data.roles', ['super_admin']);
    }

    /** @return array<string, array{array<string, mixed>, int, string, list<string>}> */
    public static function refusedLogins(): array
    {
        return [
            'wrong password' => [['login' => '0555123456', 'password' => 'wrong'], 422, 'invalid_credentials', ['login']],
            'unknown login' => [['login' => '0666000000', 'password' => Accounts::PASSWORD], 422, 'invalid_credentials', ['login']],
            'banned account' => [['login' => 'banned@example.test', 'password' => Accounts::PASSWORD], 403, 'account_banned', ['login']],
            'fields missing' => [[], 422, 'validation_failed', ['login', 'password']],
        ];
    }

    /**
     * @dataProvider refusedLogins
     * @param  array<string, mixed>  $body
     * @param  list<string>  $fields
     */
    public function test_refused_logins_say_why_under_the_login_field(array $body, int $status, string $code, array $fields): void
    {
        Accounts::user(['email' => 'banned@example.test', 'is_banned' => true]);

        $answer = $this->postJson('/api/v1/auth/login', $body)->assertStatus($status)->assertJsonPath('code', $code);

        $this->assertSame($fields, array_keys($answer->json('errors')));
        $this->assertNotSame('', $answer->json('errors.login.0'));
        $this->assertSame(0, ApiToken::query()->count());
    }

    public function test_failed_attempts_are_limited_per_login_even_for_the_right_password(): void
    {
        for ($i = 0; $i < Credentials::MAX_ATTEMPTS_PER_LOGIN; $i++) {
            $this->login('0555123456', 'wrong')->assertStatus(422);
        }

        $locked = $this->login('0555 12 34 56')->assertStatus(429)->assertJsonPath('code', 'too_many_requests');
        $this->assertGreaterThan(0, (int) $locked->headers->get('Retry-After'));
        $this->assertStringContainsString('Too many sign-in attempts', $locked->json('errors.login.0'));

        $other = Accounts::user();
        $this->login($other->phone)->assertOk();

        Carbon::setTestNow(Carbon::now()->addSeconds(Credentials::DECAY_SECONDS + 1));
        $this->login('0555123456')->assertOk();
    }

    /** @return array<string, array{callable(User): array<string, string>}> */
    public static function unauthenticatedRequests(): array
    {
        return [
            'no credentials' => [fn (User $user): array => []],
            'unknown token' => [fn (User $user): array => Accounts::bearer(str_repeat('ab', 32))],
            'not a bearer header' => [fn (User $user): array => ['Authorization' => 'Basic ' . base64_encode('a:b')]],
            'expired token' => [function (User $user): array {
                [$token, $record] = ApiToken::issue($user, 'old', 1);
                $record->forceFill(['expires_at' => Carbon::now()->subMinute()])->save();

                return Accounts::bearer($token);
            }],
            'token of a banned user' => [function (User $user): array {
                $token = Accounts::token($user);
                $user->forceFill(['is_banned' => true])->save();

                return Accounts::bearer($token);
            }],
        ];
    }

    /** @dataProvider unauthenticatedRequests */
    public function test_requests_without_a_live_token_are_answered_401(callable $headers): void
    {
        $this->getJson('/api/v1/auth/me', $headers($this->user))
            ->assertStatus(401)
            ->assertJsonPath('code', 'unauthenticated')
            ->assertJsonPath('data', null);
    }

    public function test_logout_revokes_only_the_requests_token_and_can_repeat(): void
    {
        $desk = Accounts::token($this->user);
        $phone = Accounts::token($this->user, 'phone');

        $this->postJson('/api/v1/auth/logout', [], Accounts::bearer($desk))->assertOk()->assertExactJson(['data' => null]);

        $this->getJson('/api/v1/auth/me', Accounts::bearer($desk))->assertStatus(401);
        $this->getJson('/api/v1/auth/me', Accounts::bearer($phone))->assertOk();
        $this->postJson('/api/v1/auth/logout', [], Accounts::bearer($desk))->assertOk()->assertExactJson(['data' => null]);
    }

    public function test_managed_gyms_list_the_users_gyms_with_role_and_abilities(): void
    {
        $first = Accounts::gym($this->user, 'owner', 'Iron Gym');
        Accounts::gym(Accounts::user(), 'owner', 'Not theirs');
        $second = Accounts::gym($this->user, 'trainer', 'Atlas Club');

        $entries = $this->getJson('/api/v1/me/managed-gyms', Accounts::bearer(Accounts::token($this->user)))->assertOk()->json('data');

        $this->assertSame([$first->id, $second->id], array_column(array_column($entries, 'gym'), 'id'));
        $this->assertSame(['gym', 'role', 'abilities'], array_keys($entries[0]));
        $this->assertSame(
            ['id', 'name', 'code', 'wilaya', 'city', 'address', 'phone', 'logo', 'cover_image', 'is_verified', 'created_at', 'currency', 'timezone'],
            array_keys($entries[0]['gym'])
        );
        $this->assertSame('owner', $entries[0]['role']);
        $this->assertSame(RolesAndPermissionsSeeder::ABILITIES, $entries[0]['abilities']);
        $this->assertSame('trainer', $entries[1]['role']);
        $this->assertSame(['view_dashboard', 'record_attendance'], $entries[1]['abilities']);
    }

    /** @return array<string, array{string, list<string>, list<string>}> */
    public static function roleAbilities(): array
    {
        return [
            'a manager runs the gym but sees no statistics' => ['manager', ['manage_gym', 'manage_staff', 'manage_shop'], ['view_reports']],
            'a receptionist works the front desk' => ['receptionist', ['record_attendance', 'manage_members', 'approve_requests', 'view_payments', 'sell_products', 'sell_sessions'], ['manage_gym', 'manage_staff', 'manage_shop', 'view_reports', 'manage_plans']],
            'a trainer checks members in' => ['trainer', ['record_attendance'], ['manage_members', 'view_payments', 'sell_products']],
        ];
    }

    /**
     * @dataProvider roleAbilities
     * @param  list<string>  $has
     * @param  list<string>  $lacks
     */
    public function test_each_staff_role_opens_its_own_pages(string $role, array $has, array $lacks): void
    {
        Accounts::gym($this->user, $role);

        $abilities = $this->getJson('/api/v1/me/managed-gyms', Accounts::bearer(Accounts::token($this->user)))->json('data.0.abilities');

        $this->assertContains('view_dashboard', $abilities, 'the home page of a gym needs view_dashboard');
        $this->assertSame([], array_values(array_diff($has, $abilities)));
        $this->assertSame([], array_values(array_intersect($lacks, $abilities)));
    }
}

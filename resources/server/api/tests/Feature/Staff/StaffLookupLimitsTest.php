<?php

namespace Tests\Feature\Staff;

use App\Auth\AccountLimits;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\User;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\TestCase;

/** Adding staff tells whether a login has an account, so it is limited like every account lookup. */
class StaffLookupLimitsTest extends TestCase
{
    use RefreshDatabase;

    private Gym $gym;

    /** @var list<User> the owner and a manager */
    private array $actors;

    protected function setUp(): void
    {
        parent::setUp();
        config(['tarvo.server' => 'gym-pc', 'tarvo.gateway_secret' => self::GATEWAY_SECRET]);
        $this->seed(RolesAndPermissionsSeeder::class);
        $this->withHeader('Accept-Language', 'en');
        Carbon::setTestNow('2026-03-15 11:00:00');
        $owner = Accounts::user();
        $this->gym = Accounts::gym($owner, 'owner');
        $manager = Accounts::user();
        GymStaff::query()->create(['gym_id' => $this->gym->id, 'user_id' => $manager->id, 'role' => 'manager']);
        $this->actors = [$owner, $manager];
    }

    /** The gateway's secret for this start, which makes its forwarded address believed. */
    private const GATEWAY_SECRET = '9b2e4d6f8a1c3e5b7d9f0a2c4e6b8d1f9b2e4d6f8a1c3e5b7d9f0a2c4e6b8d1f';

    /** An add by the actor from a client address behind the gateway. */
    private function add(User $actor, string $address, array $body): TestResponse
    {
        return $this->withServerVariables(['REMOTE_ADDR' => '127.0.0.1'])->postJson(
            "/api/v1/gyms/{$this->gym->id}/staff",
            $body,
            Accounts::bearer(Accounts::token($actor)) + ['X-Forwarded-For' => $address, 'X-Tarvo-Gateway' => self::GATEWAY_SECRET]
        );
    }

    /** @return array<string, array{bool, bool}> whether the actor, whether the address changes from one try to the next */
    public static function guessers(): array
    {
        return [
            'one user from ever new addresses' => [false, true],
            'two users from one address' => [true, false],
        ];
    }

    /** @dataProvider guessers */
    public function test_a_run_of_logins_is_refused_once_the_lookups_are_used_up(bool $otherActor, bool $otherAddress): void
    {
        $try = fn (int $i, array $body) => $this->add(
            $this->actors[$otherActor ? $i % 2 : 0],
            $otherAddress ? "203.0.113.$i" : '203.0.113.1',
            $body + ['role' => 'receptionist']
        );
        $known = Accounts::user(['phone' => '0666000000']);

        $this->assertSame($known->id, $try(0, ['login' => '0666 00 00 00'])->assertCreated()->json('data.user.id'));
        for ($i = 1; $i < AccountLimits::LOOKUPS_PER_ADDRESS; $i++) {
            $try($i, ['login' => sprintf('0777%06d', $i)])->assertStatus(422)->assertJsonPath('code', 'staff_account_details_required');
        }

        $refused = $try(35, ['login' => '0777999999', 'name' => 'New Coach', 'password' => 'a-long-password'])->assertStatus(429)
            ->assertJsonPath('code', 'too_many_requests')->assertJsonPath('message', 'Too many account checks. Try again in 3600 seconds.');
        $this->assertSame('3600', $refused->headers->get('Retry-After'));
        // The owner, the manager and the account added first.
        $this->assertSame(3, GymStaff::query()->where('gym_id', $this->gym->id)->count());
        $this->assertNull(User::query()->where('phone', '+213777999999')->first());
    }

    public function test_another_user_elsewhere_still_adds_staff(): void
    {
        for ($i = 0; $i < AccountLimits::LOOKUPS_PER_ADDRESS; $i++) {
            $this->add($this->actors[0], "203.0.113.$i", ['login' => sprintf('0777%06d', $i), 'role' => 'trainer'])->assertStatus(422);
        }
        $this->add($this->actors[0], '203.0.113.200', ['login' => '0777999999', 'role' => 'trainer'])->assertStatus(429);

        $this->add($this->actors[1], '198.51.100.7', ['login' => '0777999999', 'role' => 'trainer', 'name' => 'New Coach', 'password' => 'a-long-password'])
            ->assertCreated()->assertJsonPath('data.role', 'trainer')->assertJsonPath('data.user.name', 'New Coach');
    }
}

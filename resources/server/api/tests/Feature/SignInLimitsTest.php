<?php

namespace Tests\Feature;

use App\Auth\AccountLimits;
use App\Auth\Credentials;
use App\Models\User;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\TestCase;

class SignInLimitsTest extends TestCase
{
    use RefreshDatabase;

    private User $user;

    protected function setUp(): void
    {
        parent::setUp();
        $this->user = Accounts::user(['phone' => '0555123456']);
        config(['tarvo.gateway_secret' => self::SECRET]);
    }

    private const SECRET = '5e0c6b1f2a9d4e8c7b3a6f1d0e9c8b7a5e0c6b1f2a9d4e8c7b3a6f1d0e9c8b7a';

    /**
     * A sign-in from the connection's peer, with a client address in
     * X-Forwarded-For when one is given, passed on by the gym PC's gateway
     * (with its secret) unless $gateway names another value, null none.
     */
    private function login(string $login, string $password, string $peer = '127.0.0.1', ?string $forwardedFor = null, ?string $gateway = self::SECRET): TestResponse
    {
        $headers = $forwardedFor !== null ? ['X-Forwarded-For' => $forwardedFor] : [];
        if ($gateway !== null) {
            $headers['X-Tarvo-Gateway'] = $gateway;
        }

        return $this->withServerVariables(['REMOTE_ADDR' => $peer])
            ->postJson('/api/v1/auth/login', ['login' => $login, 'password' => $password, 'device_name' => 'Tarvo Desktop'], $headers);
    }

    public function test_the_limit_per_login_holds_while_the_forwarded_address_rotates(): void
    {
        for ($i = 0; $i < Credentials::MAX_ATTEMPTS_PER_LOGIN; $i++) {
            $this->login('0555 12 34 56', 'wrong', forwardedFor: "203.0.113.$i")->assertStatus(422);
        }

        $this->login('0555123456', Accounts::PASSWORD, forwardedFor: '198.51.100.77')
            ->assertStatus(429)->assertJsonPath('code', 'too_many_requests');
        $this->login(Accounts::user()->phone, Accounts::PASSWORD, forwardedFor: '203.0.113.1')->assertOk();
    }

    public function test_each_lock_out_of_a_login_lasts_longer_and_a_success_resets_them(): void
    {
        $lockOut = function (): int {
            for ($i = 0; $i < Credentials::MAX_ATTEMPTS_PER_LOGIN; $i++) {
                $this->login('0555123456', 'wrong')->assertStatus(422);
            }

            return (int) $this->login('0555123456', Accounts::PASSWORD)->assertStatus(429)->headers->get('Retry-After');
        };

        $this->assertSame(Credentials::DECAY_SECONDS, $lockOut());
        Carbon::setTestNow(Carbon::now()->addSeconds(Credentials::DECAY_SECONDS + 1));
        $this->assertSame(2 * Credentials::DECAY_SECONDS, $lockOut());
        Carbon::setTestNow(Carbon::now()->addSeconds(2 * Credentials::DECAY_SECONDS + 1));

        $this->login('0555123456', Accounts::PASSWORD)->assertOk();
        $this->assertSame(Credentials::DECAY_SECONDS, $lockOut());
    }

    /**
     * @return array<string, array{string, ?string, string, ?string}>
     *   peer and X-Forwarded-For of the guesser, then of another desk
     */
    public static function clients(): array
    {
        return [
            'two tunnel clients behind the gym PC gateway' => ['127.0.0.1', '203.0.113.5', '127.0.0.1', '203.0.113.6'],
            'the tunnel client and the desk on the gym PC' => ['127.0.0.1', '203.0.113.5', '127.0.0.1', '127.0.0.1'],
        ];
    }

    /** @dataProvider clients */
    public function test_the_limit_per_address_locks_only_that_client_behind_the_gateway(string $peer, ?string $forwarded, string $otherPeer, ?string $otherForwarded): void
    {
        $this->guessManyLogins($peer, $forwarded);

        $this->login('0555123456', Accounts::PASSWORD, $peer, $forwarded)->assertStatus(429);
        $this->login('0555123456', Accounts::PASSWORD, $otherPeer, $otherForwarded)->assertOk();
    }

    /** @return array<string, array{?string}> */
    public static function notTheGateway(): array
    {
        return [
            'no secret' => [null],
            'a wrong secret' => [str_repeat('0', 64)],
            'a prefix of the secret' => [substr(self::SECRET, 0, 32)],
        ];
    }

    /** @dataProvider notTheGateway */
    public function test_a_program_on_the_pc_cannot_rotate_its_forwarded_address(?string $gateway): void
    {
        for ($i = 0; $i < Credentials::MAX_ATTEMPTS_PER_ADDRESS; $i++) {
            $this->login(sprintf('0666%06d', $i), 'wrong', '127.0.0.1', "203.0.113.$i", $gateway)->assertStatus(422);
        }

        $this->login('0555123456', Accounts::PASSWORD, '127.0.0.1', '192.0.2.200', $gateway)->assertStatus(429);
        // A client behind the gateway is not locked with it.
        $this->login('0555123456', Accounts::PASSWORD, '127.0.0.1', '192.0.2.201')->assertOk();
    }

    public function test_the_hosted_service_ignores_a_forged_forwarded_address(): void
    {
        config(['tarvo.server' => 'hosted']);
        for ($i = 0; $i < Credentials::MAX_ATTEMPTS_PER_ADDRESS; $i++) {
            $this->login("0666{$i}00000", 'wrong', '198.51.100.2', "203.0.113.$i")->assertStatus(422);
        }

        $this->login('0555123456', Accounts::PASSWORD, '198.51.100.2', '192.0.2.200')->assertStatus(429);
        $this->login('0555123456', Accounts::PASSWORD, '198.51.100.3', '198.51.100.2')->assertOk();
    }

    private function guessManyLogins(string $peer, ?string $forwarded): void
    {
        // Wrong passwords for many logins, none of them locked by its own limit.
        for ($i = 0; $i < Credentials::MAX_ATTEMPTS_PER_ADDRESS; $i++) {
            $this->login(sprintf('0666%06d', $i), 'wrong', $peer, $forwarded)->assertStatus(422);
        }
    }

    /** @return array<string, mixed> */
    private static function registration(string $phone, array $changes = []): array
    {
        return array_replace([
            'name' => 'Karim Haddad', 'phone' => $phone, 'password' => 'long enough', 'password_confirmation' => 'long enough',
            'gym' => ['name' => 'Atlas Fitness', 'wilaya' => 'Oran'],
        ], $changes);
    }

    public function test_refused_forms_do_not_use_the_registration_allowance(): void
    {
        config(['tarvo.server' => 'hosted']);
        $this->withServerVariables(['REMOTE_ADDR' => '198.51.100.2']);
        for ($i = 0; $i < AccountLimits::REGISTRATIONS_PER_ADDRESS + 2; $i++) {
            $this->postJson('/api/v1/auth/register-gym', self::registration('', ['name' => 'K']))->assertStatus(422);
        }

        for ($i = 0; $i < AccountLimits::REGISTRATIONS_PER_ADDRESS; $i++) {
            $this->postJson('/api/v1/auth/register-gym', self::registration(sprintf('0770%06d', $i)))->assertCreated();
        }
        $refused = $this->postJson('/api/v1/auth/register-gym', self::registration('0770999999'), ['Accept-Language' => 'fr'])
            ->assertStatus(429)
            ->assertJsonPath('code', 'too_many_requests');
        $this->assertStringStartsWith("Trop d'inscriptions depuis cette adresse. Réessayez dans ", $refused->json('message'));
        $this->withServerVariables(['REMOTE_ADDR' => '198.51.100.3'])
            ->postJson('/api/v1/auth/register-gym', self::registration('0770999999'))->assertCreated();
    }

    /**
     * @return array<string, array{callable(int): string, callable(int): string, int}>
     *   the address and the phone of the i-th lookup, and how many pass
     */
    public static function lookups(): array
    {
        return [
            'one phone from many addresses' => [fn (int $i) => "198.51.100.$i", fn (int $i) => '0555123456', AccountLimits::LOOKUPS_PER_VALUE],
            'many phones from one address' => [fn (int $i) => '198.51.100.2', fn (int $i) => sprintf('0666%06d', $i), AccountLimits::LOOKUPS_PER_ADDRESS],
        ];
    }

    /** @dataProvider lookups */
    public function test_checking_whether_a_phone_has_an_account_is_limited(callable $address, callable $phone, int $allowed): void
    {
        config(['tarvo.server' => 'hosted']);
        $ask = fn (int $i) => $this->withServerVariables(['REMOTE_ADDR' => $address($i)])
            ->postJson('/api/v1/auth/register-gym', self::registration($phone($i), ['gym' => []]), ['Accept-Language' => 'ar']);
        for ($i = 0; $i < $allowed; $i++) {
            $ask($i)->assertStatus(422);
        }

        $refused = $ask($allowed)->assertStatus(429)->assertJsonPath('code', 'too_many_requests');
        $this->assertStringStartsWith('عمليات تحقق كثيرة من الحسابات. يُرجى المحاولة بعد ', $refused->json('message'));
        $this->assertGreaterThan(0, (int) $refused->headers->get('Retry-After'));
        // A profile change to that phone is the same lookup.
        $this->withServerVariables(['REMOTE_ADDR' => $address($allowed)])
            ->putJson('/api/v1/auth/profile', ['phone' => $phone($allowed)], Accounts::bearer(Accounts::token(Accounts::user())))
            ->assertStatus(429);
    }
}

<?php

namespace Tests\Package;

use PHPUnit\Framework\TestCase;
use Tests\Support\Browser;
use Tests\Support\GymPc;
use Tests\Support\Worker;

/**
 * The hosted service (the application without the gym-PC flag) serving the
 * web application in a plain browser on another origin, with a cookie
 * session and CSRF protection, over real HTTP.
 */
class BrowserSessionTest extends TestCase
{
    private const PAGE = 'http://127.0.0.1:5173';

    private static GymPc $pc;

    private static Worker $hosted;

    public static function setUpBeforeClass(): void
    {
        self::$pc = GymPc::create();
        foreach ([['migrate', '--force'], ['db:seed', '--class=RolesAndPermissionsSeeder', '--force']] as $args) {
            $result = self::$pc->artisan(...$args);
            if ($result->code !== 0) {
                throw new \RuntimeException($result->output());
            }
        }
        self::$hosted = self::$pc->startWorker(GymPc::freePort(), [
            'TARVO_GYM_PC' => null,
            'SANCTUM_STATEFUL_DOMAINS' => null,
            'CORS_ALLOWED_ORIGINS' => self::PAGE,
        ]);
    }

    public static function tearDownAfterClass(): void
    {
        self::$hosted->stop();
        self::$pc->remove();
    }

    private static function registration(string $phone): array
    {
        return [
            'name' => 'Nadia Cherif', 'phone' => $phone, 'password' => 'long enough', 'password_confirmation' => 'long enough',
            'locale' => 'en', 'gym' => ['name' => 'Cedar Gym', 'wilaya' => 'Blida'],
        ];
    }

    public function test_the_csrf_cookie_route_sets_the_session_and_a_readable_xsrf_cookie(): void
    {
        $browser = new Browser(self::$hosted, self::PAGE);

        $answer = $browser->send('GET', '/sanctum/csrf-cookie');

        $this->assertSame(204, $answer['status']);
        $this->assertSame(self::PAGE, $answer['headers']['access-control-allow-origin'] ?? null);
        $this->assertSame('true', $answer['headers']['access-control-allow-credentials'] ?? null);
        $this->assertArrayHasKey('XSRF-TOKEN', $browser->cookies);
        $this->assertArrayNotHasKey('httponly', $browser->attributes['XSRF-TOKEN'], 'the page reads it');
        $this->assertArrayHasKey('tarvo_session', $browser->cookies);
        $this->assertArrayHasKey('httponly', $browser->attributes['tarvo_session']);
        $this->assertSame('lax', strtolower($browser->attributes['tarvo_session']['samesite'] ?? ''));
    }

    public function test_session_sign_in_works_only_with_the_csrf_token_and_ends_on_logout(): void
    {
        $signup = new Browser(self::$hosted, 'tarvo://localhost');
        $this->assertSame(201, $signup->send('POST', '/api/v1/auth/register-gym', self::registration('0555700001'))['status']);

        $browser = new Browser(self::$hosted, self::PAGE);
        $browser->send('GET', '/sanctum/csrf-cookie');
        $login = ['login' => '0555 70 00 01', 'password' => 'long enough', 'remember' => false];

        $refused = $browser->send('POST', '/api/v1/auth/session', $login, xsrf: false);
        $this->assertSame(419, $refused['status'], $refused['body']);
        $this->assertSame('session_expired', $refused['json']['code']);

        $signedIn = $browser->send('POST', '/api/v1/auth/session', $login);
        $this->assertSame(200, $signedIn['status'], $signedIn['body']);
        $this->assertSame('Nadia Cherif', $signedIn['json']['data']['user']['name']);
        $this->assertSame('Nadia Cherif', $browser->send('GET', '/api/v1/auth/me')['json']['data']['name']);
        $this->assertSame('owner', $browser->send('GET', '/api/v1/me/managed-gyms')['json']['data'][0]['role']);

        $elsewhere = new Browser(self::$hosted, 'https://evil.example');
        $elsewhere->cookies = $browser->cookies;
        $this->assertSame(401, $elsewhere->send('GET', '/api/v1/auth/me')['status'], 'cookies count only from the page');

        $this->assertSame(['data' => null], $browser->send('POST', '/api/v1/auth/logout')['json']);
        $this->assertSame(401, $browser->send('GET', '/api/v1/auth/me')['status']);
        $this->assertSame(200, $browser->send('POST', '/api/v1/auth/session', $login)['status'], 'the fresh XSRF cookie of the logout works');
    }

    public function test_a_new_password_signs_the_other_browser_sessions_out_but_not_this_one(): void
    {
        $signup = new Browser(self::$hosted, 'tarvo://localhost');
        $this->assertSame(201, $signup->send('POST', '/api/v1/auth/register-gym', self::registration('0555700003'))['status']);
        $login = ['login' => '0555700003', 'password' => 'long enough', 'remember' => true];
        [$here, $there] = [new Browser(self::$hosted, self::PAGE), new Browser(self::$hosted, self::PAGE)];
        foreach ([$here, $there] as $browser) {
            $browser->send('GET', '/sanctum/csrf-cookie');
            $this->assertSame(200, $browser->send('POST', '/api/v1/auth/session', $login)['status']);
        }

        $changed = $here->send('PUT', '/api/v1/auth/profile', [
            'password' => 'a new secret', 'password_confirmation' => 'a new secret', 'current_password' => 'long enough',
        ]);

        $this->assertSame(200, $changed['status'], $changed['body']);
        $this->assertSame(200, $here->send('GET', '/api/v1/auth/me')['status']);
        $this->assertSame(401, $there->send('GET', '/api/v1/auth/me')['status']);
        unset($there->cookies['tarvo_session']);
        $this->assertSame(401, $there->send('GET', '/api/v1/auth/me')['status'], 'the remember-me cookie no longer signs in');
        $this->assertSame(200, $here->send('GET', '/api/v1/me/managed-gyms')['status']);
    }

    public function test_registering_in_the_browser_signs_the_new_owner_in(): void
    {
        $browser = new Browser(self::$hosted, self::PAGE);
        $browser->send('GET', '/sanctum/csrf-cookie');

        $registered = $browser->send('POST', '/api/v1/auth/register-gym', self::registration('0555700002'));

        $this->assertSame(201, $registered['status'], $registered['body']);
        $me = $browser->send('GET', '/api/v1/auth/me');
        $this->assertSame($registered['json']['data']['user']['id'], $me['json']['data']['id']);
    }

    public function test_a_gym_pc_keeps_no_browser_sessions(): void
    {
        $pc = self::$pc->startWorker(GymPc::freePort());
        try {
            $browser = new Browser($pc, self::PAGE);

            $this->assertSame(204, $browser->send('GET', '/sanctum/csrf-cookie')['status']);
            $this->assertSame([], $browser->cookies);
            $answer = $browser->send('POST', '/api/v1/auth/session', ['login' => '0555700001', 'password' => 'long enough']);
            $this->assertSame(400, $answer['status'], $answer['body']);
            $this->assertSame('session_unavailable', $answer['json']['code']);
        } finally {
            $pc->stop();
        }
    }
}

<?php

namespace Tests\Feature;

use Illuminate\Http\Request;
use Illuminate\Support\Facades\Route;
use Tests\TestCase;

class HttpEdgeTest extends TestCase
{
    public function test_preflight_from_another_origin_is_allowed(): void
    {
        $response = $this->call('OPTIONS', '/api/v1/server', [], [], [], [
            'HTTP_ORIGIN' => 'tauri://localhost',
            'HTTP_ACCESS_CONTROL_REQUEST_METHOD' => 'POST',
            'HTTP_ACCESS_CONTROL_REQUEST_HEADERS' => 'authorization,x-desk-device,idempotency-key',
        ]);

        $response->assertStatus(204)
            ->assertHeader('Access-Control-Allow-Origin', '*')
            ->assertHeader('Access-Control-Allow-Headers', 'authorization,x-desk-device,idempotency-key');
        $this->assertStringContainsString('POST', $response->headers->get('Access-Control-Allow-Methods'));
    }

    public function test_answers_and_errors_can_be_read_across_origins(): void
    {
        $this->getJson('/api/v1/server', ['Origin' => 'tauri://localhost'])
            ->assertOk()->assertHeader('Access-Control-Allow-Origin', '*');
        $this->getJson('/api/v1/nothing', ['Origin' => 'tauri://localhost'])
            ->assertNotFound()->assertHeader('Access-Control-Allow-Origin', '*');
    }

    public function test_a_listed_origin_is_echoed_and_others_get_no_grant(): void
    {
        config(['tarvo.cors_origins' => ['https://app.example']]);

        $this->getJson('/api/health', ['Origin' => 'https://app.example'])
            ->assertHeader('Access-Control-Allow-Origin', 'https://app.example')
            ->assertHeader('Access-Control-Allow-Credentials', 'true');
        $this->getJson('/api/health', ['Origin' => 'https://evil.example'])
            ->assertHeaderMissing('Access-Control-Allow-Origin');
    }

    private const SECRET = '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08';

    /** @return array<string, array{string, string, string, ?string, bool, string}> */
    public static function forwardedFrom(): array
    {
        $secret = self::SECRET;

        return [
            'the gateway on loopback' => ['gym-pc', $secret, '127.0.0.1', $secret, true, '203.0.113.7'],
            'the gateway on IPv6 loopback' => ['gym-pc', $secret, '::1', $secret, true, '203.0.113.7'],
            'loopback without the secret' => ['gym-pc', $secret, '127.0.0.1', null, false, '127.0.0.1'],
            'loopback with a wrong secret' => ['gym-pc', $secret, '127.0.0.1', strrev($secret), false, '127.0.0.1'],
            'loopback with an empty secret' => ['gym-pc', $secret, '127.0.0.1', '', false, '127.0.0.1'],
            'a gym PC that made no secret' => ['gym-pc', '', '127.0.0.1', '', false, '127.0.0.1'],
            'any other client of a gym PC' => ['gym-pc', $secret, '198.51.100.2', $secret, false, '198.51.100.2'],
            'loopback on the hosted service' => ['hosted', '', '127.0.0.1', $secret, false, '127.0.0.1'],
            'any client of the hosted service' => ['hosted', '', '198.51.100.2', null, false, '198.51.100.2'],
        ];
    }

    /** @dataProvider forwardedFrom */
    public function test_forwarding_headers_count_only_from_the_gym_pc_gateway(string $server, string $configured, string $peer, ?string $sent, bool $secure, string $clientIp): void
    {
        config(['tarvo.server' => $server, 'tarvo.gateway_secret' => $configured]);
        Route::get('/api/v1/test/client', fn (Request $request) => [
            'secure' => $request->isSecure(),
            'ip' => $request->ip(),
            'secret' => $request->header('X-Tarvo-Gateway'),
        ]);

        $headers = ['X-Forwarded-For' => '203.0.113.7', 'X-Forwarded-Proto' => 'https', 'X-Forwarded-Port' => '443'];
        if ($sent !== null) {
            $headers['X-Tarvo-Gateway'] = $sent;
        }
        $this->withServerVariables(['REMOTE_ADDR' => $peer])
            ->getJson('/api/v1/test/client', $headers)
            ->assertExactJson(['secure' => $secure, 'ip' => $clientIp, 'secret' => null]);
    }

    public function test_the_desktop_page_is_always_allowed_and_may_send_only_the_api_headers(): void
    {
        config(['tarvo.cors_origins' => ['https://app.example']]);

        $response = $this->call('OPTIONS', '/api/v1/auth/login', [], [], [], [
            'HTTP_ORIGIN' => 'tarvo://localhost',
            'HTTP_ACCESS_CONTROL_REQUEST_METHOD' => 'POST',
            'HTTP_ACCESS_CONTROL_REQUEST_HEADERS' => 'content-type,x-desk-device,x-corvel-desktop,idempotency-key,x-desk-replay,authorization,accept-language,x-requested-with,x-xsrf-token,x-secret-debug',
        ]);

        $response->assertStatus(204)
            ->assertHeader('Access-Control-Allow-Origin', 'tarvo://localhost')
            ->assertHeader('Access-Control-Allow-Headers', 'content-type,x-desk-device,x-corvel-desktop,idempotency-key,x-desk-replay,authorization,accept-language,x-requested-with,x-xsrf-token');
        $this->getJson('/api/health', ['Origin' => 'tarvo://localhost'])
            ->assertHeader('Access-Control-Allow-Origin', 'tarvo://localhost')
            ->assertHeader('Access-Control-Expose-Headers', 'Idempotent-Replayed, Retry-After');
    }
}

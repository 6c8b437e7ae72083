<?php

namespace Tests\Feature;

use App\Models\Member;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\TestCase;

class SecurityHeadersTest extends TestCase
{
    use RefreshDatabase;

    private const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

    private static function assertGuarded(TestResponse $answer, string $policy = "frame-ancestors 'none'"): void
    {
        self::assertSame('nosniff', $answer->headers->get('X-Content-Type-Options'));
        self::assertSame($policy, $answer->headers->get('Content-Security-Policy'));
        self::assertSame('DENY', $answer->headers->get('X-Frame-Options'));
        self::assertSame('no-referrer', $answer->headers->get('Referrer-Policy'));
    }

    /** @return array<string, array{string, string, array<string, mixed>, array<string, string>, int}> */
    public static function answers(): array
    {
        $json = ['Accept' => 'application/json'];

        return [
            'a JSON answer' => ['GET', '/api/v1/server', [], $json, 200],
            'a refused sign-in' => ['POST', '/api/v1/auth/login', ['login' => 'x'], $json, 422],
            'signed out' => ['GET', '/api/v1/auth/me', [], $json, 401],
            'an unknown API path' => ['GET', '/api/v1/nothing-here', [], $json, 404],
            'an unknown page' => ['GET', '/nothing-here', [], ['Accept' => 'text/html'], 404],
            'a wrong method' => ['DELETE', '/api/v1/server', [], $json, 405],
        ];
    }

    /**
     * @dataProvider answers
     * @param  array<string, mixed>  $body
     * @param  array<string, string>  $headers
     */
    public function test_every_answer_is_guarded(string $method, string $uri, array $body, array $headers, int $status): void
    {
        self::assertGuarded($this->call($method, $uri, $body, [], [], $this->transformHeadersToServerVars($headers))->assertStatus($status));
    }

    public function test_a_page_keeps_its_own_policy_and_cannot_be_framed(): void
    {
        $page = $this->get('/join')->assertOk();

        self::assertGuarded($page, "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    }

    public function test_a_stored_file_is_guarded(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        Storage::fake('local');
        $owner = Accounts::user();
        $gym = Accounts::gym($owner, 'owner');
        $user = Accounts::user();
        Storage::disk('local')->put('id-cards/u1.png', base64_decode(self::PNG));
        DB::table('users')->where('id', $user->id)->update(['id_card' => 'id-cards/u1.png']);
        $member = Member::factory()->gym($gym)->create(['user_id' => $user->id]);

        $file = $this->get("/api/v1/gyms/{$gym->id}/members/{$member->id}/id-card", Accounts::bearer(Accounts::token($owner)))->assertOk();

        $this->assertSame('image/png', $file->headers->get('Content-Type'));
        self::assertGuarded($file);
    }
}

<?php

namespace Tests\Feature;

use App\Exceptions\ApiException;
use Illuminate\Http\Request;
use Illuminate\Support\Facades\Route;
use RuntimeException;
use Tests\TestCase;

class ErrorEnvelopeTest extends TestCase
{
    protected function setUp(): void
    {
        parent::setUp();

        Route::middleware('api')->prefix('api/v1/test')->group(function (): void {
            Route::post('members', function (Request $request) {
                $request->validate(['name' => 'required|string', 'phone' => 'nullable|digits_between:9,10']);

                return ['data' => 'saved'];
            });
            Route::get('crash', function () {
                throw new RuntimeException('secret detail /var/lib/tarvo');
            });
            Route::post('editor', function () {
                throw new ApiException(409, 'editor_busy', 'Another desk is editing.', [], ['device' => 'desk-2']);
            });
        });
    }

    /** @return array<string, array{string, string, array<string, string>, int, string, array<string, mixed>}> */
    public static function failures(): array
    {
        return [
            'unknown API path' => ['GET', '/api/v1/nothing-here', [], 404, 'not_found', ['message' => 'Not found.']],
            'unknown API path without Accept' => ['GET', '/api/nothing', ['Accept' => '*/*'], 404, 'not_found', []],
            'unknown path asking for JSON' => ['GET', '/nothing', [], 404, 'not_found', []],
            'wrong method' => ['POST', '/api/v1/server', [], 405, 'method_not_allowed', []],
            'field errors' => ['POST', '/api/v1/test/members', [], 422, 'validation_failed', [
                'errors' => ['name' => ['The name field is required.']],
            ]],
            'refusal with code and data' => ['POST', '/api/v1/test/editor', [], 409, 'editor_busy', [
                'message' => 'Another desk is editing.', 'data' => ['device' => 'desk-2'],
            ]],
            'unexpected failure' => ['GET', '/api/v1/test/crash', [], 500, 'server_error', ['message' => 'Server error.']],
        ];
    }

    /**
     * @dataProvider failures
     * @param  array<string, string>  $headers
     * @param  array<string, mixed>  $expected
     */
    public function test_failures_answer_the_envelope(string $method, string $uri, array $headers, int $status, string $code, array $expected): void
    {
        $response = $this->json($method, $uri, [], $headers + ['Accept' => 'application/json']);

        $response->assertStatus($status)->assertHeader('Content-Type', 'application/json');
        $body = $response->json();
        $this->assertSame(['message', 'code', 'errors', 'data'], array_keys($body));
        $this->assertSame($code, $body['code']);
        $this->assertIsString($body['message']);
        $this->assertNotSame('', $body['message']);
        foreach ($expected as $key => $value) {
            $this->assertSame($value, $body[$key], $key);
        }
        // "errors" is always an object, also when empty.
        $this->assertMatchesRegularExpression('/"errors":\{/', $response->getContent());
    }

    public function test_wrong_method_names_the_allowed_ones(): void
    {
        $this->postJson('/api/v1/server')->assertHeader('Allow', 'GET, HEAD');
    }

    public function test_unexpected_failure_shows_details_only_with_debugging_on(): void
    {
        $plain = $this->getJson('/api/v1/test/crash');
        $this->assertStringNotContainsString('secret detail', $plain->getContent());
        $this->assertStringNotContainsString('ErrorEnvelopeTest', $plain->getContent());
        $this->assertArrayNotHasKey('debug', $plain->json());

        config(['app.debug' => true]);
        $debug = $this->getJson('/api/v1/test/crash');
        $debug->assertStatus(500)
            ->assertJsonPath('code', 'server_error')
            ->assertJsonPath('debug.exception', RuntimeException::class)
            ->assertJsonPath('debug.message', 'secret detail /var/lib/tarvo');
        $this->assertNotEmpty($debug->json('debug.trace'));
    }
}

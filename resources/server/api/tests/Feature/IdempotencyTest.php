<?php

namespace Tests\Feature;

use App\Models\ApiToken;
use App\Models\Exercise;
use App\Models\Gym;
use App\Models\User;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Route;
use Illuminate\Support\Str;
use RuntimeException;
use Tests\Support\Accounts;
use Tests\TestCase;

class IdempotencyTest extends TestCase
{
    use RefreshDatabase;

    private const KEY = '6f1c1f0e-6c9b-4a59-9d43-2a4d8f0b7e11';

    protected function setUp(): void
    {
        parent::setUp();
        $this->seed(RolesAndPermissionsSeeder::class);

        // A write that adds one row and answers with the given status and the row count.
        Route::middleware('api')->prefix('api/v1/test')->group(function (): void {
            Route::match(['POST', 'PUT'], 'write/{status}', function (int $status) {
                Exercise::query()->create(['slug' => (string) Str::uuid(), 'name' => 'x', 'muscle_group' => 'core']);
                if ($status === 500) {
                    throw new RuntimeException('failed after writing');
                }

                return response()->json(['data' => ['rows' => Exercise::query()->count()]], $status);
            });
        });
    }

    /** @param array<string, string> $headers */
    private function write(string $method, string $uri, array $body = [], array $headers = [], string $key = self::KEY): \Illuminate\Testing\TestResponse
    {
        return $this->json($method, $uri, $body, $headers + ['Idempotency-Key' => $key]);
    }

    private static function registration(string $gymName = 'Atlas Fitness'): array
    {
        return [
            'name' => 'Karim Haddad', 'phone' => '0555987654', 'password' => 'long enough', 'password_confirmation' => 'long enough',
            'gym' => ['name' => $gymName, 'wilaya' => 'Oran'],
        ];
    }

    public function test_a_repeat_gets_the_first_answer_and_the_write_happens_once(): void
    {
        $first = $this->write('POST', '/api/v1/auth/register-gym', self::registration())->assertCreated();
        $first->assertHeaderMissing('Idempotent-Replayed');

        $repeat = $this->write('POST', '/api/v1/auth/register-gym', self::registration())->assertCreated();

        $repeat->assertHeader('Idempotent-Replayed', 'true')->assertHeader('Content-Type', 'application/json');
        $this->assertSame($first->getContent(), $repeat->getContent());
        $this->assertSame(1, Gym::query()->count());
        $this->assertSame(1, User::query()->count());
    }

    /** @return array<string, array{string, string, array<string, mixed>}> */
    public static function otherRequests(): array
    {
        return [
            'another body' => ['POST', '/api/v1/test/write/201', ['note' => 'b']],
            'another path' => ['POST', '/api/v1/test/write/200', ['note' => 'a']],
            'another method' => ['PUT', '/api/v1/test/write/201', ['note' => 'a']],
        ];
    }

    /**
     * @dataProvider otherRequests
     * @param  array<string, mixed>  $body
     */
    public function test_the_same_key_with_another_request_is_refused(string $method, string $uri, array $body): void
    {
        $this->write('POST', '/api/v1/test/write/201', ['note' => 'a'])->assertCreated();

        $this->write($method, $uri, $body)->assertStatus(422)->assertJsonPath('code', 'idempotency_key_reused');

        $this->assertSame(1, Exercise::query()->count());
    }

    public function test_the_same_body_in_another_member_order_is_the_same_request(): void
    {
        $this->write('POST', '/api/v1/test/write/201', ['a' => 1, 'b' => ['x' => 1, 'y' => [1, 2]]])->assertCreated();

        $this->write('POST', '/api/v1/test/write/201', ['b' => ['y' => [1, 2], 'x' => 1], 'a' => 1])
            ->assertCreated()->assertHeader('Idempotent-Replayed', 'true');
    }

    public function test_keys_belong_to_their_user(): void
    {
        $amina = Accounts::user(['name' => 'Amina']);
        $karim = Accounts::user(['name' => 'Karim']);

        $this->write('PUT', '/api/v1/auth/profile', ['locale' => 'fr'], Accounts::bearer(Accounts::token($amina)))->assertOk();
        $answer = $this->write('PUT', '/api/v1/auth/profile', ['locale' => 'fr'], Accounts::bearer(Accounts::token($karim)))->assertOk();

        $answer->assertHeaderMissing('Idempotent-Replayed')->assertJsonPath('data.name', 'Karim');
        $this->assertSame('fr', $karim->fresh()->locale);
    }

    public function test_a_repeat_while_the_first_runs_must_wait_and_an_abandoned_claim_is_taken_over(): void
    {
        $this->write('POST', '/api/v1/test/write/201')->assertCreated()->assertJsonPath('data.rows', 1);
        // The key as a worker leaves it while its request runs.
        $running = fn (int $lockedUntil) => DB::table('idempotency_keys')->update([
            'response_status' => null, 'response_body' => null, 'owner' => str_repeat('a', 32), 'locked_until' => $lockedUntil,
        ]);

        $running(time() + 30);
        $this->write('POST', '/api/v1/test/write/201')
            ->assertStatus(409)
            ->assertJsonPath('code', 'request_in_progress')
            ->assertHeader('Retry-After', '1');
        $this->assertSame(1, Exercise::query()->count());

        $running(time() - 1);
        $this->write('POST', '/api/v1/test/write/201')->assertCreated()->assertJsonPath('data.rows', 2)->assertHeaderMissing('Idempotent-Replayed');
        $this->write('POST', '/api/v1/test/write/201')->assertHeader('Idempotent-Replayed', 'true')->assertJsonPath('data.rows', 2);
    }

    /** @return array<string, array{int, bool}> */
    public static function answers(): array
    {
        return [
            'created' => [201, true],
            'refused for good' => [422, true],
            'not found' => [404, true],
            'too many requests' => [429, false],
            'signed out' => [401, false],
            'server error' => [500, false],
        ];
    }

    /** @dataProvider answers */
    public function test_only_answers_that_are_the_outcome_are_kept_and_the_others_undo_their_writes(int $status, bool $kept): void
    {
        $this->write('POST', "/api/v1/test/write/$status")->assertStatus($status);
        $repeat = $this->write('POST', "/api/v1/test/write/$status")->assertStatus($status);

        if ($kept) {
            $repeat->assertHeader('Idempotent-Replayed', 'true');
            $this->assertSame(1, Exercise::query()->count());
        } else {
            $repeat->assertHeaderMissing('Idempotent-Replayed');
            $this->assertSame(0, Exercise::query()->count());
            $this->assertSame(0, DB::table('idempotency_keys')->count());
        }
    }

    public function test_sign_ins_are_never_replayed_nor_kept(): void
    {
        $user = Accounts::user();
        $login = ['login' => $user->phone, 'password' => Accounts::PASSWORD, 'device_name' => 'Tarvo Desktop'];

        $first = $this->write('POST', '/api/v1/auth/login', $login)->assertOk()->json('data.token');
        $second = $this->write('POST', '/api/v1/auth/login', $login)->assertOk()->assertHeaderMissing('Idempotent-Replayed')->json('data.token');

        $this->assertNotSame($first, $second);
        $this->assertSame(2, ApiToken::query()->count());
        $this->assertSame(0, DB::table('idempotency_keys')->count());
    }

    public function test_stored_keys_hold_nothing_of_the_request_input(): void
    {
        $this->write('POST', '/api/v1/auth/register-gym', self::registration())->assertCreated();

        $row = json_encode(DB::table('idempotency_keys')->sole());
        $this->assertStringNotContainsString('long enough', $row);
    }

    public function test_writes_without_a_key_run_every_time(): void
    {
        $this->postJson('/api/v1/test/write/201')->assertJsonPath('data.rows', 1);
        $this->postJson('/api/v1/test/write/201')->assertJsonPath('data.rows', 2);

        $this->assertSame(0, DB::table('idempotency_keys')->count());
    }

    /** @return array<string, array{string}> */
    public static function malformedKeys(): array
    {
        return [
            'empty' => [''],
            'too long' => [str_repeat('k', 256)],
            'with a blank' => ['two words'],
            'not ASCII' => ['clé'],
        ];
    }

    /** @dataProvider malformedKeys */
    public function test_malformed_keys_are_refused(string $key): void
    {
        $this->write('POST', '/api/v1/test/write/201', [], [], $key)
            ->assertStatus(400)
            ->assertJsonPath('code', 'invalid_idempotency_key');

        $this->assertSame(0, Exercise::query()->count());
    }
}

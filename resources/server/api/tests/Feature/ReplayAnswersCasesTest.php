<?php

namespace Tests\Feature;

use App\Exceptions\ApiException;
use App\Models\Exercise;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Route;
use Illuminate\Support\Str;
use Tests\Feature\Members\Cases;
use Tests\TestCase;

/**
 * The replays' shared cases (tests/cases/replay-answers.json), which the
 * desk runs against its queued changes and kept check-ins: a write that
 * ends in an answer the desk tries again later must not be stored (its
 * effect undone, its key free for the next try), and one the desk settles
 * as refused must be stored and given again for its key, but a conflict
 * (409), which is decided anew on every try.
 */
class ReplayAnswersCasesTest extends TestCase
{
    use RefreshDatabase;

    private const KEY = '0b6f3c52-3f7e-4d1a-9a55-7c1e2d4b8a90';

    protected function setUp(): void
    {
        parent::setUp();

        // A write that adds one row, then ends in the given status and code.
        Route::middleware('api')->prefix('api/v1/test')->group(function (): void {
            Route::post('replay/{status}/{code}', function (int $status, string $code) {
                Exercise::query()->create(['slug' => (string) Str::uuid(), 'name' => 'x', 'muscle_group' => 'core']);

                throw new ApiException($status, $code, "Answered $code.");
            });
        });
    }

    /** @return array<string, array{int, string, string}> */
    public static function answers(): array
    {
        $cases = [];
        foreach (Cases::read('replay-answers.json')['answers'] as $answer) {
            // No answer reached the desk: nothing the server could have stored.
            if ($answer['status'] !== null) {
                $cases[$answer['name']] = [$answer['status'], $answer['code'], $answer['desk']];
            }
        }

        return $cases;
    }

    /** @dataProvider answers */
    public function test_the_answers_the_desk_settles_are_stored_and_those_it_tries_later_are_not(int $status, string $code, string $desk): void
    {
        $send = fn () => $this->postJson("/api/v1/test/replay/$status/$code", ['at' => '2026-03-10T08:00:00Z'], [
            'Idempotency-Key' => self::KEY,
            'X-Desk-Replay' => '1',
        ])->assertStatus($status)->assertJsonPath('code', $code);

        $send()->assertHeaderMissing('Idempotent-Replayed');
        $repeat = $send();

        if ($desk === 'refused' && $status !== 409) {
            $repeat->assertHeader('Idempotent-Replayed', 'true')->assertJsonPath('message', "Answered $code.");
            $this->assertSame(1, Exercise::query()->count());
            $this->assertSame($status, (int) DB::table('idempotency_keys')->where('key', self::KEY)->value('response_status'));
        } else {
            $repeat->assertHeaderMissing('Idempotent-Replayed');
            $this->assertSame(0, Exercise::query()->count());
            $this->assertSame(0, DB::table('idempotency_keys')->count());
        }
    }
}

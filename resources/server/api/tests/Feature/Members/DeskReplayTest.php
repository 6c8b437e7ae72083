<?php

namespace Tests\Feature\Members;

use App\Models\Debt;
use App\Models\DropInType;
use App\Models\EditorDevice;
use App\Models\Member;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** Offline changes sent later by the editor device (X-Desk-Replay: 1). */
class DeskReplayTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const DEBT = 'c0000000-0000-4000-8000-000000000001';

    private Member $member;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->member = Member::factory()->gym($this->gym)->create();
        Carbon::setTestNow('2026-03-15 11:00:00');
    }

    private function editor(string $device, string $claimedAt): void
    {
        EditorDevice::query()->updateOrCreate(['gym_id' => $this->gym->id], [
            'device_id' => $device, 'device_name' => 'Front desk PC', 'claimed_at' => Carbon::parse($claimedAt), 'seen_at' => Carbon::now(),
        ]);
    }

    /** @param array<string, string> $headers */
    private function addDebt(array $body, array $headers): \Illuminate\Testing\TestResponse
    {
        return $this->postJson(
            "/api/v1/gyms/{$this->gym->id}/members/{$this->member->id}/debts",
            $body + ['amount' => 500],
            $this->bearer() + $headers + ['Accept-Language' => 'fr']
        );
    }

    /** @return array<string, array{string, ?string, string}> */
    public static function instants(): array
    {
        return [
            'made offline after the claim' => ['2026-03-01 08:00:00', '2026-03-14T08:30:00Z', '2026-03-14 08:30:00'],
            'in another offset' => ['2026-03-01 08:00:00', '2026-03-14T09:30:00+01:00', '2026-03-14 08:30:00'],
            'a desk clock 4 minutes fast counts as now' => ['2026-03-01 08:00:00', '2026-03-15T11:04:00Z', '2026-03-15 11:00:00'],
            'more than 5 minutes ahead' => ['2026-03-01 08:00:00', '2026-03-15T11:06:00Z', '2026-03-15 11:00:00'],
            'before the device became the editor' => ['2026-03-10 08:00:00', '2026-03-09T08:30:00Z', '2026-03-15 11:00:00'],
            'more than 90 days old' => ['2025-01-01 08:00:00', '2025-12-14T08:30:00Z', '2026-03-15 11:00:00'],
            '90 days old' => ['2025-01-01 08:00:00', '2025-12-15T11:00:00Z', '2025-12-15 11:00:00'],
            'not an instant' => ['2026-03-01 08:00:00', 'yesterday', '2026-03-15 11:00:00'],
            'none' => ['2026-03-01 08:00:00', null, '2026-03-15 11:00:00'],
        ];
    }

    /** @dataProvider instants */
    public function test_a_replay_is_dated_when_it_was_made_within_bounds_else_now(string $claimedAt, ?string $at, string $stored): void
    {
        $this->editor('front-desk', $claimedAt);

        $this->addDebt(['id' => self::DEBT, 'at' => $at], ['X-Desk-Replay' => '1', 'X-Desk-Device' => 'front-desk'])->assertOk();

        $this->assertSame($stored, Debt::query()->findOrFail(self::DEBT)->created_at->format('Y-m-d H:i:s'));
    }

    public function test_outside_a_replay_a_write_is_dated_now(): void
    {
        $this->editor('front-desk', '2026-03-01 08:00:00');

        $this->addDebt(['id' => self::DEBT, 'at' => '2026-03-14T08:30:00Z'], ['X-Desk-Device' => 'front-desk'])->assertOk();

        $this->assertSame('2026-03-15 11:00:00', Debt::query()->findOrFail(self::DEBT)->created_at->format('Y-m-d H:i:s'));
    }

    /** @return array<string, array{?string, array<string, string>}> */
    public static function strangers(): array
    {
        return [
            'another desk' => ['front-desk', ['X-Desk-Device' => 'old-desk']],
            'a desk that does not say which' => ['front-desk', []],
            'no editor device any more' => [null, ['X-Desk-Device' => 'old-desk']],
        ];
    }

    /**
     * @dataProvider strangers
     *
     * @param  array<string, string>  $headers
     */
    public function test_a_replay_from_a_desk_that_is_not_the_editor_device_is_refused_and_changes_nothing(?string $editor, array $headers): void
    {
        if ($editor !== null) {
            $this->editor($editor, '2026-03-01 08:00:00');
        }
        $replay = ['X-Desk-Replay' => '1', 'Idempotency-Key' => 'change-1'] + $headers;

        $this->addDebt(['id' => self::DEBT, 'at' => '2026-03-14T08:30:00Z'], $replay)->assertStatus(409)
            ->assertJsonPath('code', 'not_editor_device')
            ->assertJsonPath('message', "Cet appareil n'est pas l'appareil éditeur de la salle : les modifications faites sans internet ne sont plus acceptées.");
        $this->putJson("/api/v1/gyms/{$this->gym->id}/members/{$this->member->id}", ['full_name' => 'Renamed'], $this->bearer() + ['Idempotency-Key' => 'change-2'] + $replay)
            ->assertStatus(409);

        $this->assertSame(0, Debt::query()->count());
        $this->assertNotSame('Renamed', $this->member->fresh()->full_name);
        // The same desk's live writes (no replay) still go through.
        $this->addDebt(['id' => self::DEBT], $headers)->assertOk();
    }

    /** @return array<string, array{string, string, array<string, mixed>, string}> */
    public static function creates(): array
    {
        return [
            'a debt' => ['debts', 'debts', ['amount' => 500], 'data.debts.0.id'],
            'a membership' => ['memberships', 'memberships', ['duration_days' => 30, 'price' => 1000, 'amount_paid' => 400], 'data.id'],
            'a session' => ['drop_ins', 'drop-ins', [], 'data.id'],
        ];
    }

    /**
     * @dataProvider creates
     *
     * @param  array<string, mixed>  $body
     */
    public function test_a_row_id_from_the_desk_is_kept_once_and_an_existing_one_is_refused_unless_the_same_request_comes_again(string $table, string $route, array $body, string $idPath): void
    {
        $path = $route === 'drop-ins' ? "/api/v1/gyms/{$this->gym->id}/drop-ins" : "/api/v1/gyms/{$this->gym->id}/members/{$this->member->id}/$route";
        if ($route === 'drop-ins') {
            $body['gym_drop_in_type_id'] = DropInType::factory()->gym($this->gym)->create()->id;
        }
        $send = fn (array $more, array $headers) => $this->postJson($path, $more + ['id' => self::DEBT] + $body, $this->bearer() + $headers + ['Accept-Language' => 'fr']);
        $rows = static fn (): array => [DB::table($table)->count(), DB::table('payments')->count(), DB::table('debts')->count()];

        $first = $send([], ['Idempotency-Key' => 'change-1'])->assertOk()->assertJsonPath($idPath, self::DEBT);
        $made = $rows();

        // The same request again (a replay after a lost answer) gets the same answer and makes nothing.
        $send([], ['Idempotency-Key' => 'change-1'])->assertOk()->assertHeader('Idempotent-Replayed', 'true')->assertExactJson($first->json());
        // The same id in another request, or without the key, is refused.
        $send(['notes' => 'Other'], ['Idempotency-Key' => 'change-2'])->assertStatus(422)
            ->assertJsonPath('errors.id.0', 'Cet enregistrement existe déjà. Rechargez la page pour le voir.');
        $send(['id' => strtoupper(self::DEBT)], [])->assertStatus(422);
        $this->assertSame($made, $rows());
    }
}

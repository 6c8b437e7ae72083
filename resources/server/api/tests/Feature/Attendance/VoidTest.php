<?php

namespace Tests\Feature\Attendance;

use App\Models\Checkin;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Permission;
use App\Models\Role;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** POST /attendance/{checkin}/void: a visit stops counting, for good. */
class VoidTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Member $member;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-15 10:00:00');
        $this->member = Member::factory()->gym($this->gym)->create();
    }

    /** A visit as recording it leaves the member: counted, and the last one. */
    private function visit(string $at): Checkin
    {
        $visit = Checkin::factory()->member($this->member)->create(['occurred_at' => $at, 'updated_at' => '2026-03-01 00:00:00']);
        $visits = Checkin::query()->where('gym_member_id', $this->member->id)->whereNull('voided_at');
        $this->member->forceFill(['checkins_count' => (clone $visits)->count(), 'last_checkin_at' => $visits->max('occurred_at')])->save();

        return $visit;
    }

    /** The body sent and the reason kept. */
    public static function reasons(): array
    {
        return [
            'a reason' => [['reason' => 'Scanned twice'], 'Scanned twice'],
            'a reason with blanks around it' => [['reason' => '  Wrong member  '], 'Wrong member'],
            'a blank reason: none' => [['reason' => '   '], null],
            'no body' => [[], null],
        ];
    }

    /** @dataProvider reasons */
    public function test_voiding_stops_the_visit_counting_and_keeps_who_when_and_why(array $body, ?string $reason): void
    {
        $earlier = $this->visit('2026-03-14 09:00:00');
        $visit = $this->visit('2026-03-15 09:00:00');

        $this->send('POST', "/attendance/{$visit->id}/void", $body)->assertOk()->assertExactJson(['data' => null]);

        $row = DB::table('checkins')->where('id', $visit->id)->first();
        $owner = DB::table('gym_staff')->where('gym_id', $this->gym->id)->value('user_id');
        $this->assertSame([$owner, $reason], [(int) $row->voided_by, $row->void_reason]);
        $this->assertNotNull($row->voided_at);
        // Moved, so that the desks' next copy of the visits carries the void.
        $this->assertSame('2026-03-15 10:00:00', (string) $row->updated_at);
        $this->member->refresh();
        $this->assertSame([1, '2026-03-14 09:00:00'], [$this->member->checkins_count, $this->member->last_checkin_at?->format('Y-m-d H:i:s')]);
        $this->assertNull(DB::table('checkins')->where('id', $earlier->id)->value('voided_at'));

        $day = $this->send('GET', '/attendance')->assertOk()->json('data');
        $this->assertSame([0, 1, true, $reason], [$day['summary']['total'], $day['summary']['voided'], $day['checkins'][0]['is_voided'], $day['checkins'][0]['void_reason']]);
    }

    public function test_a_voided_visit_gives_its_session_back_to_a_membership_of_so_many_sessions(): void
    {
        $pack = Membership::factory()->member($this->member)->create(['sessions_total' => 10, 'sessions_used' => 4]);
        $visit = Checkin::factory()->member($this->member)->create(['occurred_at' => '2026-03-15 09:00:00', 'membership_id' => $pack->id]);
        $unlimited = Membership::factory()->member($this->member)->create(['sessions_total' => null, 'sessions_used' => 3]);
        $other = Checkin::factory()->member($this->member)->create(['occurred_at' => '2026-03-15 09:10:00', 'membership_id' => $unlimited->id]);

        $this->send('POST', "/attendance/{$visit->id}/void")->assertOk();
        $this->send('POST', "/attendance/{$other->id}/void")->assertOk();
        $this->send('POST', "/attendance/{$visit->id}/void")->assertStatus(409);

        $this->assertSame([3, 3], [(int) $pack->refresh()->sessions_used, (int) $unlimited->refresh()->sessions_used]);
        // Moved, so that the desks' next copy of the memberships carries the session given back.
        $this->assertSame('2026-03-15 10:00:00', (string) DB::table('memberships')->where('id', $pack->id)->value('updated_at'));
    }

    public function test_a_void_is_final(): void
    {
        $visit = $this->visit('2026-03-15 09:00:00');
        $this->send('POST', "/attendance/{$visit->id}/void", ['reason' => 'First'])->assertOk();

        $this->send('POST', "/attendance/{$visit->id}/void", ['reason' => 'Second'])->assertStatus(409)->assertJsonPath('code', 'already_voided');
        $this->assertSame('First', DB::table('checkins')->where('id', $visit->id)->value('void_reason'));
    }

    public function test_only_a_visit_of_the_gym_is_voided_and_by_staff_who_record_attendance(): void
    {
        $theirs = Checkin::factory()->member(Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create())->create();
        $this->send('POST', "/attendance/{$theirs->id}/void")->assertStatus(404);
        $this->send('POST', '/attendance/00000000-0000-4000-8000-000000000000/void')->assertStatus(404);
        $this->assertNull(DB::table('checkins')->where('id', $theirs->id)->value('voided_at'));

        $this->send('POST', '/attendance/' . $this->visit('2026-03-15 09:00:00')->id . '/void', ['reason' => str_repeat('x', 256)])
            ->assertStatus(422)->assertJsonValidationErrors('reason');

        $tokens = Accounts::staffTokens($this->gym);
        Role::query()->where('name', 'trainer')->firstOrFail()->permissions()
            ->detach(Permission::query()->where('name', 'record_attendance')->value('id'));
        $visit = $this->visit('2026-03-15 09:30:00');
        $this->postJson("/api/v1/gyms/{$this->gym->id}/attendance/{$visit->id}/void", [], Accounts::bearer($tokens['trainer']))->assertStatus(403);
        $this->getJson("/api/v1/gyms/{$this->gym->id}/attendance", Accounts::bearer($tokens['trainer']))->assertStatus(403);
        $this->assertNull(DB::table('checkins')->where('id', $visit->id)->value('voided_at'));
        $this->postJson("/api/v1/gyms/{$this->gym->id}/attendance/{$visit->id}/void", [], Accounts::bearer($tokens['receptionist']))->assertOk();
    }
}

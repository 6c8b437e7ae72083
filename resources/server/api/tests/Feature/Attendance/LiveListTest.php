<?php

namespace Tests\Feature\Attendance;

use App\Models\Checkin;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Permission;
use App\Models\Role;
use App\Support\GymClock;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Feature\Members\Cases;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** GET /attendance/live: today's arrivals for the live screens. */
class LiveListTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    public function test_the_live_list_answers_the_shared_case(): void
    {
        $doc = Cases::read('live-list.json');
        Cases::freeze($doc);
        Cases::loadDay($doc, $this->gym);
        // A neighbour gym's arrivals never show.
        $neighbour = Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        Checkin::factory()->member($neighbour)->create();

        $expected = $doc['expected'];
        foreach ($expected['events'] as &$event) {
            $event['at'] = Cases::answer($event['at'], $this->gym);
            if (isset($event['member']['membership']['end_date'])) {
                $event['member']['membership']['end_date'] = Cases::answer($event['member']['membership']['end_date'], $this->gym);
            }
        }
        unset($event);

        $this->assertSame($expected, $this->send('GET', '/attendance/live')->assertOk()->json('data'));
    }

    public function test_an_empty_day_answers_no_events_and_a_visit_through_a_gate_names_its_door(): void
    {
        $this->send('GET', '/attendance/live')->assertOk()->assertExactJson(['data' => ['today' => ['total' => 0], 'events' => []]]);

        $member = Member::factory()->gym($this->gym)->create(['photo' => 'members/amine.jpg']);
        Checkin::factory()->member($member)->create(['method' => 'nfc', 'door' => 'gate:pool-1']);
        $event = $this->send('GET', '/attendance/live')->assertOk()->json('data.events.0');

        $this->assertSame(['nfc', 'gate:pool-1'], [$event['method'], $event['door']]);
        $this->assertStringEndsWith('/storage/members/amine.jpg', $event['member']['photo']);
    }

    /** Memberships as [start, end (days from today), status, sessions total, sessions used]. */
    public static function memberships(): array
    {
        return [
            'ends in 7 days: expiring' => [[[-20, 7, 'active', null, 0]], ['expiring', 7, 7, null]],
            'ends in 8 days: active' => [[[-20, 8, 'active', null, 0]], ['active', 8, 8, null]],
            'ends today: expiring, 0 days left' => [[[-30, 0, 'active', 12, 5]], ['expiring', 0, 0, 7]],
            'of two active, the one ending last' => [[[-5, 30, 'active', 8, 2], [-20, 3, 'active', null, 0]], ['active', 30, 30, 6]],
            'sessions used up: expired' => [[[-5, 20, 'active', 10, 10]], ['expired', 20, null, null]],
            'ended, and a later canceled one: expired with the ended one' => [[[-40, -1, 'active', null, 0], [-1, 60, 'canceled', null, 0]], ['expired', -1, null, null]],
            // The screens have no word for a membership that starts later.
            'only one starting tomorrow: expired' => [[[1, 31, 'active', null, 0]], ['expired', 31, null, null]],
            'only canceled ones: none' => [[[-5, 25, 'canceled', null, 0]], ['none', null, null, null]],
            'no membership: none' => [[], ['none', null, null, null]],
        ];
    }

    /** @dataProvider memberships */
    public function test_the_member_s_membership_state(array $memberships, array $expected): void
    {
        Carbon::setTestNow('2026-03-15 11:00:00');
        $today = GymClock::today($this->gym);
        $member = Member::factory()->gym($this->gym)->create();
        foreach ($memberships as [$start, $end, $status, $total, $used]) {
            Membership::factory()->member($member)->days(GymClock::addDays($today, $start), GymClock::addDays($today, $end))
                ->create(['status' => $status, 'sessions_total' => $total, 'sessions_used' => $used]);
        }
        Checkin::factory()->member($member)->create();

        [$state, $endsIn, $days, $sessions] = $expected;
        $this->assertSame(
            ['state' => $state, 'end_date' => $endsIn === null ? null : GymClock::addDays($today, $endsIn), 'days_remaining' => $days, 'sessions_remaining' => $sessions],
            array_diff_key($this->send('GET', '/attendance/live')->assertOk()->json('data.events.0.member.membership'), ['plan_name' => 1])
        );
    }

    public function test_the_live_list_needs_the_check_in_ability(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $url = "/api/v1/gyms/{$this->gym->id}/attendance/live";
        $this->getJson($url, Accounts::bearer($tokens['trainer']))->assertOk();

        Role::query()->where('name', 'trainer')->firstOrFail()->permissions()
            ->detach(Permission::query()->where('name', 'record_attendance')->value('id'));
        $this->getJson($url, Accounts::bearer($tokens['trainer']))->assertStatus(403);
        $this->getJson($url, Accounts::bearer($tokens['another gym\'s owner']))->assertStatus(404);
    }
}

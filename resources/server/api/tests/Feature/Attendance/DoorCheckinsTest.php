<?php

namespace Tests\Feature\Attendance;

use App\Models\Checkin;
use App\Models\Debt;
use App\Models\EditorDevice;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Permission;
use App\Models\Role;
use App\Models\Section;
use App\Services\Checkin\MemberPass;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** Check-ins at the door: what is recorded, and what the shared decision cases do not cover. */
class DoorCheckinsTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Member $member;

    private Membership $pack;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        // Thursday 12 March 2026, 11:00 in Algiers.
        Carbon::setTestNow('2026-03-12 10:00:00');
        $this->member = Member::factory()->gym($this->gym)->create(['badge_number' => '7011', 'checkin_code' => '4321',
            'pass_secret' => 'secret-of-the-pass', 'last_checkin_at' => '2026-03-01 09:00:00', 'checkins_count' => 4]);
        $this->pack = Membership::factory()->member($this->member)->days('2026-03-01', '2026-04-30')->create(['sessions_total' => 10, 'sessions_used' => 3]);
    }

    private function checkin(string $kind, array $body, array $headers = []): \Illuminate\Testing\TestResponse
    {
        return $this->send('POST', "/attendance/$kind", $body, $headers + ['Accept-Language' => 'en']);
    }

    public function test_a_counted_visit_is_recorded_with_its_door_and_uses_a_session(): void
    {
        $pool = Section::factory()->gym($this->gym)->create(['counts_at_door' => true]);

        $answer = $this->checkin('badge', ['badge' => ' 70 11 ', 'section_id' => $pool->id, 'door' => 'gate:pool-1'], ['X-Desk-Device' => 'front-desk'])
            ->assertOk()
            ->assertJsonPath('data.status', 'granted')
            ->assertJsonPath('data.message', 'Welcome! Check-in saved.')
            ->assertJsonPath('data.offline', false)
            ->assertJsonPath('data.membership.sessions_remaining', 6)
            ->assertJsonPath('data.checkin.method', 'nfc')
            ->assertJsonPath('data.checkin.checked_in_at', '2026-03-12T10:00:00Z')
            ->assertJsonPath('data.checkin.section_id', $pool->id);

        $visit = Checkin::query()->sole();
        $this->assertSame($answer->json('data.checkin.id'), $visit->id);
        $this->assertSame(
            [$this->member->id, $this->pack->id, 'nfc', $pool->id, 'gate:pool-1', 'front-desk', '2026-03-12 10:00:00', $this->gym->staff()->value('user_id')],
            [$visit->gym_member_id, $visit->membership_id, $visit->method, $visit->section_id, $visit->door, $visit->device, $visit->occurred_at->format('Y-m-d H:i:s'), $visit->recorded_by]
        );
        $this->assertSame(4, $this->pack->fresh()->sessions_used);
        $member = $this->member->fresh();
        $this->assertSame(['2026-03-12 10:00:00', 5], [$member->last_checkin_at->format('Y-m-d H:i:s'), $member->checkins_count]);
    }

    public function test_a_second_read_within_30_seconds_is_already_checked_in_and_a_later_one_a_reentry(): void
    {
        $first = $this->checkin('manual', ['gym_member_id' => $this->member->id])->assertOk()->json('data.checkin.id');

        Carbon::setTestNow('2026-03-12 10:00:20');
        $this->checkin('code', ['code' => '4321'])->assertOk()
            ->assertJsonPath('data.status', 'already_checked_in')
            ->assertJsonPath('data.reason', 'already_checked_in')
            ->assertJsonPath('data.message', 'Already checked in recently.')
            ->assertJsonPath('data.checkin.id', $first)
            ->assertJsonPath('data.membership.sessions_remaining', 6);

        Carbon::setTestNow('2026-03-12 10:00:31');
        $this->checkin('code', ['code' => '4321'])->assertOk()
            ->assertJsonPath('data.status', 'granted')
            ->assertJsonPath('data.message', 'Welcome back! Already counted today.')
            ->assertJsonPath('data.checkin.id', $first)
            ->assertJsonPath('data.reentry.method', 'code')
            ->assertJsonPath('data.reentry.entered_at', '2026-03-12T10:00:31Z');

        $this->assertSame(1, Checkin::query()->count());
        $this->assertSame(4, $this->pack->fresh()->sessions_used);
        $this->assertSame(5, $this->member->fresh()->checkins_count);
    }

    public function test_a_member_of_another_gym_or_in_the_bin_is_nobodys_and_nothing_is_recorded(): void
    {
        $otherGym = Accounts::gym(Accounts::user(), 'owner', 'Other gym');
        $theirs = Member::factory()->gym($otherGym)->create();
        Membership::factory()->member($theirs)->create();
        $binned = Member::factory()->gym($this->gym)->binned()->create();
        Membership::factory()->member($binned)->create();

        foreach ([$theirs, $binned] as $member) {
            $this->checkin('manual', ['gym_member_id' => $member->id])->assertStatus(422)
                ->assertJsonPath('code', 'checkin_denied')
                ->assertJsonPath('message', 'No member has this code or card.')
                ->assertJsonPath('data.reason', 'member_not_found')
                ->assertJsonPath('data.member', null);
        }
        $this->checkin('scan', ['payload' => 'KP1:C:' . $theirs->card_code])->assertStatus(422)->assertJsonPath('data.reason', 'member_not_found');
        $this->assertSame(0, Checkin::query()->count());
    }

    public function test_a_denied_check_in_answers_its_reason_in_the_callers_language(): void
    {
        $this->member->forceFill(['status' => 'blocked'])->save();

        $this->send('POST', '/attendance/manual', ['gym_member_id' => $this->member->id], ['Accept-Language' => 'fr'])->assertStatus(422)
            ->assertJsonPath('message', 'Ce membre est bloqué.')
            ->assertJsonPath('data.status', 'denied')
            ->assertJsonPath('data.member.id', $this->member->id)
            ->assertJsonPath('data.membership', null);
    }

    public function test_the_door_routes_need_the_check_in_ability(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        Role::query()->where('name', 'trainer')->firstOrFail()->permissions()
            ->detach(Permission::query()->where('name', 'record_attendance')->value('id'));
        $routes = [['POST', 'scan', ['payload' => 'x']], ['POST', 'code', ['code' => '4321']], ['POST', 'manual', ['gym_member_id' => $this->member->id]],
            ['POST', 'face', ['gym_member_id' => $this->member->id]], ['POST', 'badge', ['badge' => '7011']], ['GET', 'members', []]];

        foreach ($routes as [$method, $path, $body]) {
            $this->json($method, "/api/v1/gyms/{$this->gym->id}/attendance/$path", $body, Accounts::bearer($tokens['trainer']))
                ->assertStatus(403);
            $this->json($method, "/api/v1/gyms/{$this->gym->id}/attendance/$path", $body, Accounts::bearer($tokens['another gym\'s owner']))
                ->assertStatus(404);
        }
        $this->assertSame(0, Checkin::query()->count());
    }

    public function test_wrong_codes_are_refused_for_a_minute_after_ten_from_the_same_desk(): void
    {
        $desk = ['X-Desk-Device' => 'front-desk'];
        for ($i = 0; $i < 10; $i++) {
            $this->checkin('code', ['code' => sprintf('9%03d', $i)], $desk)->assertStatus(422)->assertJsonPath('data.reason', 'member_not_found');
        }

        $this->checkin('code', ['code' => '4321'], $desk)->assertStatus(429)
            ->assertJsonPath('code', 'too_many_attempts')
            ->assertHeader('Retry-After', '60');
        // Another desk, and the codes a desk typed offline and replays, are not held up.
        $this->checkin('code', ['code' => '9999'], ['X-Desk-Device' => 'entrance'])->assertStatus(422);
        $this->checkin('code', ['code' => '4321', 'at' => '2026-03-12T09:59:00Z'], $desk + ['X-Desk-Replay' => '1'])->assertOk();

        Carbon::setTestNow('2026-03-12 10:01:01');
        $this->checkin('code', ['code' => '4321'], $desk)->assertOk();
    }

    public function test_a_live_check_in_and_its_replay_with_the_same_key_count_once(): void
    {
        $body = ['gym_member_id' => $this->member->id, 'at' => '2026-03-12T09:59:58Z'];
        $live = $this->checkin('manual', $body, ['Idempotency-Key' => 'outbox-1'])->assertOk();

        Carbon::setTestNow('2026-03-12 10:05:00');
        $replay = $this->checkin('manual', $body, ['Idempotency-Key' => 'outbox-1', 'X-Desk-Replay' => '1', 'X-Desk-Device' => 'front-desk'])
            ->assertOk()->assertHeader('Idempotent-Replayed', 'true');

        $this->assertSame($live->json('data'), $replay->json('data'));
        $this->assertSame('2026-03-12 10:00:00', Checkin::query()->sole()->occurred_at->format('Y-m-d H:i:s'), 'the live post is dated when it arrived');
        $this->assertSame(4, $this->pack->fresh()->sessions_used);
    }

    public function test_a_replay_of_a_visit_that_already_reached_the_server_is_not_counted_again(): void
    {
        $this->checkin('manual', ['gym_member_id' => $this->member->id])->assertOk();

        // Swiped a few seconds before the live post arrived, sent again later under another key.
        Carbon::setTestNow('2026-03-12 10:05:00');
        $this->checkin('manual', ['gym_member_id' => $this->member->id, 'at' => '2026-03-12T09:59:52Z'], ['X-Desk-Replay' => '1', 'Idempotency-Key' => 'outbox-2'])
            ->assertOk()->assertJsonPath('data.status', 'already_checked_in');

        $this->assertSame(1, Checkin::query()->count());
        $this->assertSame(4, $this->pack->fresh()->sessions_used);
    }

    /** @return array<string, array{list<array{string, array<string, string>}>, string}> */
    public static function sameDayArrivals(): array
    {
        $online = ['2026-03-12 10:00:00', ['X-Desk-Device' => 'front-desk']];

        return [
            'the earlier visit replayed after the online one' => [[$online, ['2026-03-12 10:05:00', ['X-Desk-Device' => 'entrance', 'X-Desk-Replay' => '1']]], '2026-03-12 10:00:00'],
            'the earlier visit replayed before the online one' => [[['2026-03-12 09:40:00', ['X-Desk-Device' => 'entrance', 'X-Desk-Replay' => '1']], $online], '2026-03-12 09:30:00'],
        ];
    }

    /**
     * @dataProvider sameDayArrivals
     *
     * @param  list<array{string, array<string, string>}>  $arrivals  when each visit reaches the server, and how
     */
    public function test_two_visits_of_one_day_use_one_session_whatever_order_they_arrive_in(array $arrivals, string $counted): void
    {
        $member = Member::factory()->gym($this->gym)->create();
        $pack = Membership::factory()->member($member)->days('2026-03-01', '2026-04-30')->create(['sessions_total' => 10, 'sessions_used' => 0]);

        $answers = [];
        foreach ($arrivals as [$arrives, $headers]) {
            Carbon::setTestNow($arrives);
            // A replay carries the instant the offline desk let her in.
            $body = ['gym_member_id' => $member->id] + (isset($headers['X-Desk-Replay']) ? ['at' => '2026-03-12T09:30:00Z'] : []);
            $answers[] = $this->checkin('manual', $body, $headers)->assertOk()->assertJsonPath('data.status', 'granted')->json('data');
        }

        $this->assertNull($answers[0]['reentry']);
        $this->assertNotNull($answers[1]['reentry'], 'the second visit is a re-entry');
        $this->assertSame([9, 9], array_column(array_column($answers, 'membership'), 'sessions_remaining'));
        $this->assertSame(9, $pack->fresh()->sessions_total - $pack->fresh()->sessions_used, 'sessions left');
        $this->assertSame($counted, Checkin::query()->where('gym_member_id', $member->id)->sole()->occurred_at->format('Y-m-d H:i:s'));
    }

    /** @return array<string, array{?string, string}> */
    public static function replays(): array
    {
        return [
            'made offline an hour ago' => ['2026-03-12T09:00:00Z', '2026-03-12 09:00:00'],
            'a desk clock 4 minutes fast counts as now' => ['2026-03-12T10:04:00Z', '2026-03-12 10:00:00'],
            'more than 5 minutes ahead' => ['2026-03-12T10:06:00Z', '2026-03-12 10:00:00'],
            'more than 90 days old' => ['2025-12-11T10:00:00Z', '2026-03-12 10:00:00'],
            'not an instant' => ['yesterday', '2026-03-12 10:00:00'],
        ];
    }

    /** @dataProvider replays */
    public function test_a_replayed_check_in_from_any_desk_is_dated_within_bounds(string $at, string $stored): void
    {
        EditorDevice::query()->create(['gym_id' => $this->gym->id, 'device_id' => 'office', 'device_name' => 'Office PC',
            'claimed_at' => Carbon::parse('2026-03-01 08:00:00'), 'seen_at' => Carbon::now()]);

        $this->checkin('manual', ['gym_member_id' => $this->member->id, 'at' => $at], ['X-Desk-Replay' => '1', 'X-Desk-Device' => 'entrance'])
            ->assertOk()->assertJsonPath('data.status', 'granted');

        $this->assertSame($stored, Checkin::query()->sole()->occurred_at->format('Y-m-d H:i:s'));
    }

    public function test_without_a_replay_the_check_in_is_dated_now_whatever_its_at(): void
    {
        $this->checkin('manual', ['gym_member_id' => $this->member->id, 'at' => '2026-03-12T09:00:00Z'])->assertOk();

        $this->assertSame('2026-03-12 10:00:00', Checkin::query()->sole()->occurred_at->format('Y-m-d H:i:s'));
    }

    /** @return array<string, array{string, array<string, mixed>, string}> */
    public static function invalid(): array
    {
        return [
            'a card number with a letter' => ['badge', ['badge' => '70A1'], 'badge'],
            'a card number of 21 digits' => ['badge', ['badge' => str_repeat('1', 21)], 'badge'],
            'no card number' => ['badge', ['badge' => '  '], 'badge'],
            'a section that is not one' => ['badge', ['badge' => '7011', 'section_id' => '30000000-0000-4000-8000-000000000009'], 'section_id'],
            'a door too long' => ['badge', ['badge' => '7011', 'door' => 'gate:' . str_repeat('x', 60)], 'door'],
            'a member id that is no UUID' => ['manual', ['gym_member_id' => '42'], 'gym_member_id'],
            'no scanned text' => ['scan', [], 'payload'],
            'no code' => ['code', ['code' => ''], 'code'],
        ];
    }

    /** @dataProvider invalid */
    public function test_bad_input_is_a_field_error_and_records_nothing(string $kind, array $body, string $field): void
    {
        $answer = $this->checkin($kind, $body)->assertStatus(422)->assertJsonPath('code', 'validation_failed');

        $this->assertArrayHasKey($field, $answer->json('errors'));
        $this->assertSame(0, Checkin::query()->count());
    }

    public function test_a_section_of_another_gym_is_refused_and_a_bad_card_number_named_so(): void
    {
        $theirs = Section::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create();

        $this->checkin('badge', ['badge' => '7011', 'section_id' => $theirs->id])->assertStatus(422)
            ->assertJsonPath('errors.section_id.0', 'This section does not exist in this gym.');
        $this->checkin('badge', ['badge' => '70-11'])->assertStatus(422)
            ->assertJsonPath('errors.badge.0', 'The card number is 1 to 20 digits.');
    }

    public function test_a_new_member_gets_a_pass_secret_that_the_list_carries_and_the_door_accepts(): void
    {
        $id = $this->send('POST', '/members', ['full_name' => 'New Member', 'pass_secret' => 'chosen-by-the-caller'])->assertStatus(201)->json('data.id');
        $member = Member::query()->findOrFail($id);
        $this->assertMatchesRegularExpression('/^[0-9a-f]{32}$/D', $member->pass_secret);
        Membership::factory()->member($member)->create();

        $roster = json_decode($this->getJson("/api/v1/gyms/{$this->gym->id}/attendance/offline-roster", $this->bearer())->streamedContent(), true)['data'];
        $this->assertSame($member->pass_secret, collect($roster['members'])->firstWhere('id', $id)['pass_secret']);

        $step = MemberPass::step(Carbon::now()->getTimestamp(), 30);
        $this->checkin('scan', ['payload' => MemberPass::text($member->pass_secret, $id, $step)])->assertOk()
            ->assertJsonPath('data.checkin.method', 'member_qr');

        $this->gym->forceFill(['allow_member_qr' => false])->save();
        Carbon::setTestNow('2026-03-12 12:00:00');
        $this->checkin('scan', ['payload' => MemberPass::text($member->pass_secret, $id, MemberPass::step(Carbon::now()->getTimestamp(), 30))])
            ->assertStatus(422)->assertJsonPath('data.reason', 'method_disabled');
    }

    public function test_the_door_search_finds_members_as_the_members_list_with_their_cards(): void
    {
        for ($i = 0; $i < 9; $i++) {
            Member::factory()->gym($this->gym)->create(['full_name' => 'Samir Same']);
        }
        $this->member->forceFill(['full_name' => 'Yacine Card', 'device_pin' => '77'])->save();

        $this->send('GET', '/attendance/members?q=yacine')->assertOk()
            ->assertJsonPath('meta.total', 1)
            ->assertJsonPath('data.0.id', $this->member->id)
            ->assertJsonPath('data.0.badge_number', '7011')
            ->assertJsonPath('data.0.device_pin', '77')
            ->assertJsonPath('data.0.current_membership.id', $this->pack->id);
        $page = $this->send('GET', '/attendance/members?q=samir')->assertOk();
        $this->assertSame([8, 9], [count($page->json('data')), $page->json('meta.total')]);
        $this->assertSame(['id', 'full_name', 'photo', 'member_number', 'phone', 'status', 'badge_number', 'device_pin',
            'current_membership', 'latest_membership'], array_keys($page->json('data.0')));

        // A member number matches only as written.
        $number = (string) $this->member->member_number;
        $this->assertSame([$this->member->id], array_column($this->send('GET', "/attendance/members?q=$number")->json('data'), 'id'));
        $this->send('GET', "/attendance/members?q=00$number")->assertOk()->assertJsonPath('meta.total', 0);
    }

    /** @return array<string, array{string}> */
    public static function searchers(): array
    {
        return ['a trainer, who sees no payments' => ['trainer'], 'the owner' => ['owner']];
    }

    /** @dataProvider searchers */
    public function test_the_door_search_tells_where_a_membership_stands_but_no_money(string $role): void
    {
        $this->member->forceFill(['full_name' => 'Yacine Money'])->save();
        $this->pack->forceFill(['price' => 4500, 'amount_paid' => 3000])->save();
        Debt::factory()->member($this->member)->create(['amount' => 1500, 'paid_amount' => 0]);
        $token = Accounts::staffTokens($this->gym)[$role];
        $this->getJson("/api/v1/gyms/{$this->gym->id}/payments", Accounts::bearer($token))->assertStatus($role === 'trainer' ? 403 : 200);

        $answer = $this->getJson("/api/v1/gyms/{$this->gym->id}/attendance/members?q=yacine", Accounts::bearer($token))->assertOk();

        $row = $answer->json('data.0');
        $this->assertSame(['id', 'full_name', 'photo', 'member_number', 'phone', 'status', 'badge_number', 'device_pin',
            'current_membership', 'latest_membership'], array_keys($row));
        $membership = ['id', 'plan', 'start_date', 'end_date', 'status', 'is_active', 'days_remaining', 'sessions_remaining',
            'is_expiring_soon', 'is_upcoming'];
        $this->assertSame($membership, array_keys($row['current_membership']));
        $this->assertSame($membership, array_keys($row['latest_membership']));
        $this->assertSame([$this->pack->id, 49, 7, false], [$row['current_membership']['id'], $row['current_membership']['days_remaining'],
            $row['current_membership']['sessions_remaining'], $row['current_membership']['is_expiring_soon']]);
        foreach (['"price":', '"amount_paid":', '"balance_due":'] as $money) {
            $this->assertStringNotContainsString($money, $answer->getContent());
        }
    }
}

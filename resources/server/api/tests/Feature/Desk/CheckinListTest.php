<?php

namespace Tests\Feature\Desk;

use App\Models\Checkin;
use App\Models\Group;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Plan;
use App\Models\Section;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class CheckinListTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        // Friday 13 March 2026, 11:00 in Algiers.
        Carbon::setTestNow('2026-03-13 10:00:00');
    }

    /** The list's `data`. */
    private function roster(?string $since = null): array
    {
        $query = $since !== null ? '?since=' . urlencode($since) : '';
        $response = $this->getJson("/api/v1/gyms/{$this->gym->id}/attendance/offline-roster$query", $this->bearer())->assertOk();

        return json_decode($response->streamedContent(), true, 512, JSON_THROW_ON_ERROR)['data'];
    }

    public function test_the_list_carries_the_door_settings_and_each_listed_members_memberships_that_may_let_them_in(): void
    {
        $this->gym->forceFill(['allow_card' => false, 'qr_period' => 20, 'early_entry_minutes' => 10])->save();
        $pool = Section::factory()->gym($this->gym)->create(['name' => 'Pool', 'counts_at_door' => true]);
        $plan = Plan::factory()->gym($this->gym)->create(['name' => 'Swim']);
        $group = Group::factory()->gym($this->gym)->create(['name' => 'Kids', 'schedule' => [['day' => 6, 'start' => '10:00', 'end' => '11:00']]]);

        $second = Member::factory()->gym($this->gym)->create(['member_number' => 9, 'status' => 'blocked']);
        $first = Member::factory()->gym($this->gym)->create(['member_number' => 2, 'checkin_code' => '4321', 'badge_number' => '123',
            'medical_expires_on' => '2026-06-01', 'last_checkin_at' => '2026-03-12 07:00:00']);
        Member::factory()->gym($this->gym)->binned()->create(['member_number' => 5]);

        $running = Membership::factory()->member($first)->days('2026-03-01', '2026-03-31')->create([
            'plan_id' => $plan->id, 'group_id' => $group->id, 'sessions_total' => 10, 'sessions_used' => 4,
            'allowed_days' => [], 'time_slots' => [['start' => '08:00', 'end' => '12:00']], 'weekly_limit' => 3, 'section_ids' => [$pool->id],
        ]);
        $upcoming = Membership::factory()->member($first)->days('2026-04-01', '2026-04-30')->create(['plan_id' => $plan->id]);
        $endsToday = Membership::factory()->member($first)->days('2026-02-14', '2026-03-13')->create();
        Membership::factory()->member($first)->days('2026-03-01', '2026-03-31')->create(['sessions_total' => 8, 'sessions_used' => 8]);
        Membership::factory()->member($first)->days('2026-02-01', '2026-02-28')->create();
        // Canceled, though it ends last: neither open nor the latest.
        Membership::factory()->member($first)->days('2026-03-01', '2026-06-30')->create(['status' => 'canceled']);
        Checkin::factory()->member($first)->create(['membership_id' => $running->id, 'occurred_at' => '2026-03-09 08:00:00']);
        Checkin::factory()->member($first)->create(['membership_id' => $running->id, 'occurred_at' => '2026-03-12 07:00:00']);
        Checkin::factory()->member($first)->create(['membership_id' => $running->id, 'occurred_at' => '2026-03-12 09:00:00', 'voided_at' => '2026-03-12 09:01:00']);

        $data = $this->roster();

        $this->assertSame('2026-03-13T10:00:00.000Z', $data['generated_at']);
        $this->assertSame('2026-03-07', $data['week_start']);
        $this->assertFalse($data['partial']);
        $this->assertSame([], $data['removed']);
        $this->assertSame([], $data['devices']);
        $this->assertSame(['id' => $this->gym->id, 'name' => 'Iron Gym', 'timezone' => 'Africa/Algiers', 'allow_member_qr' => true, 'allow_card' => false,
            'allow_checkin_code' => true, 'qr_period' => 20, 'qr_window' => 1, 'early_entry_minutes' => 10,
            'sections' => [['id' => $pool->id, 'counts_at_door' => true]]], $data['gym']);

        $this->assertSame([2, 9], array_column($data['members'], 'member_number'));
        [$record, $blocked] = $data['members'];
        $this->assertSame('blocked', $blocked['status']);
        $this->assertSame([], $blocked['memberships']);
        $this->assertNull($blocked['latest_membership']);

        $this->assertSame(
            ['id' => $first->id, 'member_number' => 2, 'full_name' => $first->full_name, 'phone' => $first->phone, 'photo' => null,
            'status' => 'active', 'card_code' => $first->card_code, 'checkin_code' => '4321', 'device_pin' => null, 'badge_number' => '123',
            'pass_secret' => null, 'medical_expires_on' => '2026-06-01', 'license_expires_on' => null, 'last_checkin_at' => '2026-03-12T07:00:00Z'],
            array_diff_key($record, ['memberships' => 0, 'latest_membership' => 0])
        );
        // Earliest end first: the one ending today, the running one, the upcoming one.
        $this->assertSame([$endsToday->id, $running->id, $upcoming->id], array_column($record['memberships'], 'id'));
        $this->assertSame(['id' => $running->id, 'plan_name' => 'Swim', 'group_name' => 'Kids', 'start_date' => '2026-03-01', 'end_date' => '2026-03-31',
            'sessions_total' => 10, 'sessions_remaining' => 6, 'allowed_days' => null, 'time_slots' => [['start' => '08:00', 'end' => '12:00']],
            'weekly_limit' => 3, 'visits_this_week' => 2, 'group_schedule' => [['day' => 6, 'start' => '10:00', 'end' => '11:00']],
            'section_ids' => [$pool->id], 'last_visit_at' => '2026-03-12T07:00:00Z'], $record['memberships'][1]);
        $this->assertSame([null, null, null], [$record['memberships'][0]['plan_name'], $record['memberships'][0]['group_schedule'], $record['memberships'][0]['last_visit_at']]);
        $this->assertSame(['id' => $upcoming->id, 'plan_name' => 'Swim', 'group_name' => null, 'start_date' => '2026-04-01', 'end_date' => '2026-04-30',
            'sessions_total' => null, 'sessions_remaining' => null, 'sessions_exhausted' => false], $record['latest_membership']);
    }

    /** The week starts on the Saturday of the gym's own calendar, whatever the server's. */
    public function test_the_week_starts_on_saturday_in_the_gyms_time_zone(): void
    {
        $member = Member::factory()->gym($this->gym)->create();
        $membership = Membership::factory()->member($member)->days('2026-03-01', '2026-03-31')->create();
        // Friday 13 March 23:10 in Algiers, and Saturday 14 March 00:10.
        Checkin::factory()->member($member)->create(['membership_id' => $membership->id, 'occurred_at' => '2026-03-13 22:10:00']);
        Checkin::factory()->member($member)->create(['membership_id' => $membership->id, 'occurred_at' => '2026-03-13 23:10:00']);

        $cases = [
            // [server time (UTC), gym zone, week start, visits counted since it]
            ['2026-03-13 23:30:00', 'Africa/Algiers', '2026-03-14', 1],
            ['2026-03-14 00:30:00', 'Africa/Algiers', '2026-03-14', 1],
            ['2026-03-13 23:30:00', 'UTC', '2026-03-07', 2],
            ['2026-03-14 09:00:00', 'UTC', '2026-03-14', 0],
            // 02:30 on Saturday there: both visits are in its Saturday.
            ['2026-03-13 12:30:00', 'Pacific/Kiritimati', '2026-03-14', 2],
        ];
        foreach ($cases as [$now, $zone, $weekStart, $visits]) {
            Carbon::setTestNow($now);
            $this->gym->forceFill(['timezone' => $zone])->save();
            $data = $this->roster();
            $this->assertSame([$weekStart, $visits], [$data['week_start'], $data['members'][0]['memberships'][0]['visits_this_week']], "$now in $zone");
        }
    }

    public function test_a_delta_carries_the_members_whose_record_changed_and_lists_those_gone(): void
    {
        Carbon::setTestNow('2026-03-13 09:00:00');
        $group = Group::factory()->gym($this->gym)->create();
        $renamed = Member::factory()->gym($this->gym)->create(['member_number' => 1]);
        $visited = Member::factory()->gym($this->gym)->create(['member_number' => 2]);
        $visitedMembership = Membership::factory()->member($visited)->create();
        $inGroup = Member::factory()->gym($this->gym)->create(['member_number' => 3]);
        Membership::factory()->member($inGroup)->create(['group_id' => $group->id]);
        $binned = Member::factory()->gym($this->gym)->create(['member_number' => 4]);
        Member::factory()->gym($this->gym)->create(['member_number' => 5]);

        Carbon::setTestNow('2026-03-13 10:00:00');
        $since = $this->roster()['generated_at'];

        Carbon::setTestNow('2026-03-13 10:05:00');
        $renamed->forceFill(['full_name' => 'New name'])->save();
        Checkin::factory()->member($visited)->create(['membership_id' => $visitedMembership->id]);
        $group->forceFill(['schedule' => [['day' => 5, 'start' => '09:00', 'end' => '10:00']]])->save();
        $this->deleteJson("/api/v1/gyms/{$this->gym->id}/members/{$binned->id}", [], $this->bearer())->assertOk();

        Carbon::setTestNow('2026-03-13 10:06:00');
        $data = $this->roster($since);

        $this->assertTrue($data['partial']);
        $this->assertSame('2026-03-07', $data['week_start']);
        $this->assertSame([1, 2, 3], array_column($data['members'], 'member_number'));
        $this->assertSame('New name', $data['members'][0]['full_name']);
        $this->assertSame(1, $data['members'][1]['memberships'][0]['visits_this_week']);
        $this->assertSame([['day' => 5, 'start' => '09:00', 'end' => '10:00']], $data['members'][2]['memberships'][0]['group_schedule']);
        $this->assertSame([$binned->id], $data['removed']);
        $this->assertSame('Iron Gym', $data['gym']['name']);
    }

    public function test_a_delta_holds_the_full_lists_records_of_the_members_changed_in_number_order(): void
    {
        Carbon::setTestNow('2026-03-13 09:00:00');
        $monthly = Plan::factory()->gym($this->gym)->create(['name' => 'Monthly']);
        $members = [];
        foreach ([1, 2, 3, 4, 5] as $n) {
            $members[$n] = Member::factory()->gym($this->gym)->create(['member_number' => $n]);
            $memberships[$n] = Membership::factory()->member($members[$n])->create(['plan_id' => $n === 3 ? $monthly->id : null]);
        }
        // A visit earlier in the week still counts in the delta's record.
        Checkin::factory()->member($members[5])->create(['membership_id' => $memberships[5]->id, 'occurred_at' => '2026-03-12 09:00:00']);

        Carbon::setTestNow('2026-03-13 10:00:00');
        $since = $this->roster()['generated_at'];

        // Changed in another order than their numbers.
        Carbon::setTestNow('2026-03-13 10:05:00');
        $members[4]->forceFill(['full_name' => 'Four'])->save();
        Carbon::setTestNow('2026-03-13 10:06:00');
        $members[2]->forceFill(['full_name' => 'Two'])->save();
        $monthly->forceFill(['name' => 'Monthly plus'])->save();
        Checkin::factory()->member($members[5])->create(['membership_id' => $memberships[5]->id]);

        Carbon::setTestNow('2026-03-13 10:07:00');
        $delta = $this->roster($since);
        $full = collect($this->roster()['members'])->keyBy('member_number');

        $this->assertSame([2, 3, 4, 5], array_column($delta['members'], 'member_number'));
        foreach ($delta['members'] as $record) {
            $this->assertSame($full[$record['member_number']], $record, '#' . $record['member_number']);
        }
        $this->assertSame('Monthly plus', $delta['members'][1]['memberships'][0]['plan_name']);
        $this->assertSame(2, $delta['members'][3]['memberships'][0]['visits_this_week']);
    }
}

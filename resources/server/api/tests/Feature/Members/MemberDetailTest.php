<?php

namespace Tests\Feature\Members;

use App\Models\Checkin;
use App\Models\Debt;
use App\Models\Group;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Models\Plan;
use App\Models\Section;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The member's page: one answer with the member, the memberships, the recent visits and payments; and the debts. */
class MemberDetailTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    public function test_the_page_answer_carries_the_memberships_visits_and_payments(): void
    {
        $owner = $this->openGymAsOwner(['name' => 'Karim']);
        Carbon::setTestNow('2026-03-15 11:00:00');
        $app = Accounts::user();
        DB::table('users')->where('id', $app->id)->update(['id_card' => 'id-cards/a.jpg']);
        $member = Member::factory()->gym($this->gym)->create([
            'full_name' => 'Amine', 'user_id' => $app->id, 'notes' => 'Knee', 'checkin_code' => '1234', 'badge_number' => '777',
            'device_pin' => '12', 'gender' => 'male', 'date_of_birth' => '1990-05-01', 'checkins_count' => 2,
        ]);
        $cardio = Section::factory()->gym($this->gym)->create(['name' => 'Cardio']);
        $gone = Section::factory()->gym($this->gym)->create(['name' => 'Gone']);
        $plan = Plan::factory()->gym($this->gym)->create(['name' => 'Monthly', 'sport' => 'boxing']);
        $group = Group::factory()->gym($this->gym)->create(['name' => 'Evening']);

        $old = Membership::factory()->member($member)->days('2026-01-01', '2026-01-31')
            ->create(['status' => Membership::CANCELED, 'amount_paid' => 0, 'created_at' => '2026-01-01 09:00:00']);
        $running = Membership::factory()->member($member)->days('2026-03-01', '2026-03-31')->create([
            'plan_id' => $plan->id, 'group_id' => $group->id, 'section_ids' => [$cardio->id, $gone->id], 'approved_by' => $owner->id,
            'payment_method' => 'cash', 'created_at' => '2026-03-01 09:00:00',
        ]);
        DB::table('sections')->where('id', $gone->id)->delete();
        Payment::factory()->forMembership($running)->create(['payment_method' => 'card', 'amount' => 2000, 'paid_at' => '2026-03-01 09:00:00']);
        Payment::factory()->forMembership($running)->create(['payment_method' => 'cash', 'amount' => 1000, 'paid_at' => '2026-03-05 09:00:00']);
        Payment::factory()->forMembership($old)->create(['status' => Payment::REFUNDED, 'amount' => 500, 'paid_at' => '2026-01-01 09:00:00', 'refunded_at' => '2026-01-02 09:00:00']);
        Checkin::factory()->member($member)->create(['occurred_at' => '2026-03-10 08:00:00', 'method' => 'card', 'section_id' => $cardio->id, 'recorded_by' => $owner->id]);
        Checkin::factory()->member($member)->create(['occurred_at' => '2026-03-12 08:00:00', 'voided_at' => '2026-03-12 08:05:00']);
        // Another member's payment and visit stay out.
        $other = Member::factory()->gym($this->gym)->create();
        Checkin::factory()->member($other)->create();
        Payment::factory()->create(['gym_id' => $this->gym->id, 'gym_member_id' => $other->id]);

        $data = $this->send('GET', "/members/{$member->id}")->assertOk()->json('data');

        $this->assertSame(['member', 'memberships', 'recent_checkins', 'payments', 'face'], array_keys($data));
        $this->assertSame(['enrolled' => false, 'enrolled_at' => null], $data['face']);
        $m = $data['member'];
        $this->assertSame(
            ['Amine', 'Knee', '1234', '777', '12', 'male', '1990-05-01', 2, true, true, null, $running->id],
            [$m['full_name'], $m['notes'], $m['checkin_code'], $m['badge_number'], $m['device_pin'], $m['gender'], $m['date_of_birth'],
                $m['checkins_count'], $m['has_app'], $m['has_id_card'], $m['link_code_expires_at'], $m['current_membership']['id']],
        );
        $this->assertNotNull($m['joined_at']);
        $this->assertArrayNotHasKey('pass_secret', $m);
        $this->assertArrayNotHasKey('link_code_hash', $m);

        [$first, $second] = $data['memberships'];
        $this->assertSame([$running->id, $old->id], [$first['id'], $second['id']], 'newest first');
        $this->assertSame(['Monthly', 'boxing'], [$first['plan']['name'], $first['plan']['sport']]);
        $this->assertSame('Evening', $first['group']['name']);
        $this->assertSame([['id' => $cardio->id, 'name' => 'Cardio']], $first['sections']);
        $this->assertSame('card', $first['payment_method'], 'the method of its first payment');
        $this->assertSame('Karim', $first['approved_by']['name']);
        $this->assertSame([true, false, 16, 3000], [$first['is_active'], $first['is_upcoming'], $first['days_remaining'], $first['amount_paid']]);
        $this->assertSame([null, null, null, 'canceled'], [$second['plan'], $second['group'], $second['sections'], $second['status']]);
        $this->assertSame('cash', $second['payment_method']);

        $this->assertSame(['2026-03-12T08:00:00Z', '2026-03-10T08:00:00Z'], array_column($data['recent_checkins'], 'checked_in_at'));
        $this->assertSame([true, false], array_column($data['recent_checkins'], 'is_voided'));
        $this->assertSame([null, 'Cardio'], array_column($data['recent_checkins'], 'section_name'));
        $this->assertSame('Karim', $data['recent_checkins'][1]['recorded_by']['name']);
        $this->assertSame('card', $data['recent_checkins'][1]['method']);

        $payments = array_map(static fn (array $p): array => array_intersect_key($p, array_flip(['amount', 'currency', 'status', 'payment_method', 'paid_at'])), $data['payments']);
        $this->assertSame([
            ['amount' => 1000, 'currency' => 'DZD', 'status' => 'succeeded', 'payment_method' => 'cash', 'paid_at' => '2026-03-05T09:00:00Z'],
            ['amount' => 2000, 'currency' => 'DZD', 'status' => 'succeeded', 'payment_method' => 'card', 'paid_at' => '2026-03-01T09:00:00Z'],
            ['amount' => 500, 'currency' => 'DZD', 'status' => 'refunded', 'payment_method' => 'cash', 'paid_at' => '2026-01-01T09:00:00Z'],
        ], $payments);
    }

    public function test_the_lists_keep_the_newest_twenty(): void
    {
        $this->openGymAsOwner();
        $member = Member::factory()->gym($this->gym)->create();
        for ($i = 1; $i <= 22; $i++) {
            $at = Carbon::parse('2026-03-01 08:00:00')->addDays($i);
            Checkin::factory()->member($member)->create(['occurred_at' => $at]);
            Payment::factory()->create(['gym_id' => $this->gym->id, 'gym_member_id' => $member->id, 'paid_at' => $at]);
        }

        $data = $this->send('GET', "/members/{$member->id}")->assertOk()->json('data');

        foreach (['recent_checkins' => 'checked_in_at', 'payments' => 'paid_at'] as $list => $field) {
            $this->assertCount(20, $data[$list]);
            $this->assertSame(['2026-03-23T08:00:00Z', '2026-03-04T08:00:00Z'], [$data[$list][0][$field], $data[$list][19][$field]], $list);
        }
    }

    public function test_the_debts_come_open_first_then_settled_each_newest_first(): void
    {
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-15 11:00:00');
        $member = Member::factory()->gym($this->gym)->create();
        $debt = static fn (string $at, ?string $settled) => Debt::factory()->member($member)->create(['created_at' => $at, 'settled_at' => $settled,
            'paid_amount' => $settled ? 1000 : 0, 'remaining' => $settled ? 0 : 1000])->id;
        $oldOpen = $debt('2026-01-01 09:00:00', null);
        $newSettled = $debt('2026-03-01 09:00:00', '2026-03-02 09:00:00');
        $newOpen = $debt('2026-02-01 09:00:00', null);
        $oldSettled = $debt('2025-12-01 09:00:00', '2025-12-02 09:00:00');
        $expected = [$newOpen, $oldOpen, $newSettled, $oldSettled];

        $listed = $this->send('GET', "/members/{$member->id}/debts")->assertOk()->json('data');
        $this->assertSame(2000, $listed['balance_due']);
        $this->assertSame($expected, array_column($listed['debts'], 'id'));

        // A write's answer is the same list (the page puts it in place of the loaded one).
        $paid = $this->send('POST', "/members/{$member->id}/debts/pay", ['amount' => 1000, 'payment_method' => 'cash'])->assertOk()->json('data');
        $this->assertSame(1000, $paid['balance_due']);
        $this->assertSame([$newOpen, $newSettled, $oldOpen, $oldSettled], array_column($paid['debts'], 'id'), 'the oldest open one was paid');
    }
}

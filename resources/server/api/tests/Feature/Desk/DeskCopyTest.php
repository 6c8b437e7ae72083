<?php

namespace Tests\Feature\Desk;

use App\Models\Checkin;
use App\Models\Debt;
use App\Models\DropIn;
use App\Models\DropInType;
use App\Models\Group;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Models\Plan;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class DeskCopyTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private int $ownerId;

    protected function setUp(): void
    {
        parent::setUp();
        $this->ownerId = $this->openGymAsOwner(['name' => 'Nadia Owner'])->id;
        // Friday 13 March 2026, 11:00 in Algiers.
        Carbon::setTestNow('2026-03-13 10:00:00');
    }

    private function request(?string $since = null): TestResponse
    {
        $query = $since !== null ? '?since=' . urlencode($since) : '';

        return $this->getJson("/api/v1/gyms/{$this->gym->id}/desk/data$query", $this->bearer());
    }

    /** The copy's `data`. */
    private function copy(?string $since = null): array
    {
        $response = $this->request($since)->assertOk()->assertHeader('Content-Type', 'application/json');
        $this->assertStringContainsString('no-store', $response->headers->get('Cache-Control'));

        return json_decode($response->streamedContent(), true, 512, JSON_THROW_ON_ERROR)['data'];
    }

    /** @return list<string> */
    private static function ids(array $rows): array
    {
        $ids = array_column($rows, 'id');
        sort($ids);

        return $ids;
    }

    /** The row's values of the expected fields, in their order, equal to them. */
    private function assertFields(array $expected, array $row): void
    {
        $this->assertSame($expected, array_map(static fn (string $key) => $row[$key] ?? null, array_combine(array_keys($expected), array_keys($expected))));
    }

    /** @param list<string> $ids */
    private static function sorted(array $ids): array
    {
        sort($ids);

        return $ids;
    }

    public function test_a_full_copy_holds_the_listed_members_with_their_rows_and_the_recent_money_and_visits(): void
    {
        $plan = Plan::factory()->gym($this->gym)->create(['name' => 'Monthly', 'price' => 3000]);
        $gone = Plan::factory()->gym($this->gym)->create(['name' => 'Old plan', 'price' => 1000]);
        $gone->delete();
        $group = Group::factory()->gym($this->gym)->create(['name' => 'Boxing']);

        $ali = Member::factory()->gym($this->gym)->create(['full_name' => 'Ali', 'checkin_code' => '1234', 'photo' => 'members/ali.jpg', 'checkins_count' => 4]);
        $past = Membership::factory()->member($ali)->days('2026-01-01', '2026-01-31')->create(['status' => 'expired', 'plan_id' => $gone->id]);
        $current = Membership::factory()->member($ali)->days('2026-03-01', '2026-03-31')->create([
            'plan_id' => $plan->id, 'group_id' => $group->id, 'price' => 3000, 'amount_paid' => 1000.5,
            'sessions_total' => 12, 'sessions_used' => 3, 'allowed_days' => [0, 6], 'approved_by' => $this->ownerId,
        ]);
        $sara = Member::factory()->gym($this->gym)->create(['full_name' => 'Sara']);
        $binned = Member::factory()->gym($this->gym)->binned()->create(['full_name' => 'In the bin']);
        $binnedMembership = Membership::factory()->member($binned)->create();

        $aliDebt = Debt::factory()->member($ali)->create(['membership_id' => $current->id, 'amount' => 1999.5, 'remaining' => 1999.5, 'created_by' => $this->ownerId]);
        $saraDebt = Debt::factory()->member($sara)->create();
        Debt::factory()->member($binned)->create();

        $recent = Payment::factory()->forMembership($current)->create(['paid_at' => Carbon::now()->subDays(364), 'recorded_by' => $this->ownerId]);
        Payment::factory()->forMembership($past)->create(['paid_at' => Carbon::now()->subDays(366)]);
        $binnedPayment = Payment::factory()->forMembership($binnedMembership)->create();

        // This week started on Saturday 7 March; the visit of the Friday before does not count in it.
        $thisWeek = Checkin::factory()->member($ali)->create(['membership_id' => $current->id, 'occurred_at' => '2026-03-07 08:00:00', 'method' => 'card', 'recorded_by' => $this->ownerId]);
        $voided = Checkin::factory()->member($ali)->create(['membership_id' => $current->id, 'occurred_at' => '2026-03-12 08:00:00', 'voided_at' => '2026-03-12 08:05:00']);
        $lastWeek = Checkin::factory()->member($ali)->create(['membership_id' => $current->id, 'occurred_at' => '2026-03-06 08:00:00']);
        Checkin::factory()->member($ali)->create(['membership_id' => $past->id, 'occurred_at' => Carbon::now()->subDays(61)]);

        $type = DropInType::query()->create(['gym_id' => $this->gym->id, 'name' => 'Day pass', 'price' => 500]);
        $oldType = DropInType::query()->create(['gym_id' => $this->gym->id, 'name' => 'Old pass', 'price' => 400]);
        $oldType->delete();
        $dropIn = DropIn::query()->create(['gym_id' => $this->gym->id, 'gym_drop_in_type_id' => $type->id, 'type_name' => 'Day pass', 'amount' => 500, 'occurred_at' => Carbon::now()->subDays(59)]);
        DropIn::query()->create(['gym_id' => $this->gym->id, 'gym_drop_in_type_id' => $type->id, 'type_name' => 'Day pass', 'amount' => 500, 'occurred_at' => Carbon::now()->subDays(61)]);
        $dropInPayment = Payment::factory()->create(['gym_id' => $this->gym->id, 'gym_drop_in_id' => $dropIn->id, 'amount' => 500, 'source' => 'drop_in', 'paid_at' => Carbon::now()->subDays(59)]);
        $this->gym->forceFill(['next_member_number' => 41])->save();

        $data = $this->copy();

        $this->assertSame('2026-03-13T10:00:00.000Z', $data['generated_at']);
        $this->assertFalse($data['partial']);
        $this->assertSame(['members' => [], 'memberships' => []], $data['removed']);
        $this->assertSame(['id' => $this->gym->id, 'name' => 'Iron Gym', 'code' => $this->gym->code, 'logo' => null, 'phone' => null,
            'timezone' => 'Africa/Algiers', 'currency' => 'DZD', 'next_member_number' => 41], $data['gym']);

        $this->assertSame([$ali->id, $sara->id], array_column($data['members'], 'id'));
        $this->assertSame(self::sorted([$past->id, $current->id]), self::ids($data['memberships']));
        $this->assertSame(self::sorted([$aliDebt->id, $saraDebt->id]), self::ids($data['debts']));
        // Payments stay in the copy with their member in the bin (they are the gym's revenue).
        $this->assertSame(self::sorted([$recent->id, $binnedPayment->id, $dropInPayment->id]), self::ids($data['payments']));
        $this->assertSame(self::sorted([$thisWeek->id, $voided->id, $lastWeek->id]), self::ids($data['checkins']));
        $this->assertSame([$dropIn->id], self::ids($data['drop_ins']));
        $this->assertSame([[$plan->id, false, 0], [$gone->id, true, 1]], array_map(static fn ($p) => [$p['id'], $p['deleted'], $p['sort_order']], $data['plans']));
        $this->assertSame([[$group->id, false, 0]], array_map(static fn ($g) => [$g['id'], $g['deleted'], $g['sort_order']], $data['groups']));
        $this->assertSame([[$type->id, false], [$oldType->id, true]], array_map(static fn ($t) => [$t['id'], $t['deleted']], $data['drop_in_types']));

        $member = $data['members'][0];
        $this->assertSame(
            ['Ali', '1234', asset('storage/members/ali.jpg'), false, 4, [], $ali->member_number],
            [$member['full_name'], $member['checkin_code'], $member['photo'], $member['has_app'], $member['checkins_count'], $member['document_issues'], $member['member_number']]
        );
        $membership = collect($data['memberships'])->firstWhere('id', $current->id);
        $this->assertFields([
            'gym_member_id' => $ali->id, 'plan_id' => $plan->id, 'group_id' => $group->id, 'start_date' => '2026-03-01', 'end_date' => '2026-03-31',
            'status' => 'active', 'amount_paid' => 1000.5, 'price' => 3000, 'sessions_total' => 12, 'sessions_used' => 3,
            'allowed_days' => [0, 6], 'visits_this_week' => 1, 'approved_by' => ['id' => $this->ownerId, 'name' => 'Nadia Owner'],
        ], $membership);
        $debt = collect($data['debts'])->firstWhere('id', $aliDebt->id);
        $this->assertFields(
            ['membership' => ['id' => $current->id, 'plan_name' => 'Monthly'], 'amount' => 1999.5, 'remaining' => 1999.5, 'paid_amount' => 0, 'settled_at' => null,
            'created_by' => ['id' => $this->ownerId, 'name' => 'Nadia Owner']],
            $debt
        );
        $visit = collect($data['checkins'])->firstWhere('id', $thisWeek->id);
        $this->assertSame(['id' => $thisWeek->id, 'gym_member_id' => $ali->id, 'membership_id' => $current->id, 'checked_in_at' => '2026-03-07T08:00:00Z',
            'method' => 'card', 'method_label' => 'Card', 'section_id' => null, 'is_voided' => false, 'voided_at' => null, 'void_reason' => null,
            'recorded_by' => ['id' => $this->ownerId, 'name' => 'Nadia Owner']], $visit);
        $this->assertTrue(collect($data['checkins'])->firstWhere('id', $voided->id)['is_voided']);
        $this->assertSame('2026-03-13T10:00:00Z', collect($data['payments'])->firstWhere('id', $binnedPayment->id)['paid_at']);
    }

    public function test_a_delta_carries_the_changed_member_with_all_their_memberships_and_lists_the_binned_and_the_deleted(): void
    {
        // The gym as it was an hour before the first copy.
        Carbon::setTestNow('2026-03-13 09:00:00');
        $changed = Member::factory()->gym($this->gym)->create(['full_name' => 'Before']);
        $kept = Membership::factory()->member($changed)->days('2026-01-01', '2026-01-31')->create(['status' => 'expired']);
        $binned = Member::factory()->gym($this->gym)->create();
        $purged = Member::factory()->gym($this->gym)->binned()->create();
        $purgedMembership = Membership::factory()->member($purged)->create();
        $purgedPayment = Payment::factory()->forMembership($purgedMembership)->create();
        $quiet = Member::factory()->gym($this->gym)->create();
        $quietMembership = Membership::factory()->member($quiet)->create();
        $oldPayment = Payment::factory()->forMembership($quietMembership)->create();

        Carbon::setTestNow('2026-03-13 10:00:00');
        $since = $this->copy()['generated_at'];

        Carbon::setTestNow('2026-03-13 10:05:00');
        $auth = $this->bearer();
        $changed->forceFill(['full_name' => 'After'])->save();
        $sold = Membership::factory()->member($changed)->create();
        $this->deleteJson("/api/v1/gyms/{$this->gym->id}/members/{$binned->id}", [], $auth)->assertOk();
        $this->postJson("/api/v1/gyms/{$this->gym->id}/member-bin/delete", ['ids' => [$purged->id]], $auth)->assertOk();
        $payment = Payment::factory()->forMembership($sold)->create();
        $visit = Checkin::factory()->member($quiet)->create(['membership_id' => $quietMembership->id]);

        Carbon::setTestNow('2026-03-13 10:10:00');
        $data = $this->copy($since);

        $this->assertTrue($data['partial']);
        $this->assertSame('2026-03-13T10:10:00.000Z', $data['generated_at']);
        $this->assertSame([$changed->id], array_column($data['members'], 'id'));
        $this->assertSame('After', $data['members'][0]['full_name']);
        // All the changed member's memberships, and the quiet member's one whose week's visits changed.
        $this->assertSame(self::sorted([$kept->id, $sold->id, $quietMembership->id]), self::ids($data['memberships']));
        $this->assertSame(1, collect($data['memberships'])->firstWhere('id', $quietMembership->id)['visits_this_week']);
        // The deleted member's payment stays, no longer linked to them.
        $this->assertSame(self::sorted([$payment->id, $purgedPayment->id]), self::ids($data['payments']));
        $this->assertSame([null, null], array_values(array_intersect_key(collect($data['payments'])->firstWhere('id', $purgedPayment->id), ['gym_member_id' => 0, 'membership_id' => 0])));
        $this->assertSame([$visit->id], self::ids($data['checkins']));
        $this->assertNotContains($oldPayment->id, self::ids($data['payments']));
        $this->assertNull(Membership::query()->find($purgedMembership->id));
        $this->assertSame(self::sorted([$binned->id, $purged->id]), $data['removed']['members']);
        $this->assertSame([], $data['removed']['memberships']);
    }

    public function test_a_delta_holds_the_full_copys_rows_of_what_changed_with_the_members_by_number(): void
    {
        Carbon::setTestNow('2026-03-13 09:00:00');
        $members = [];
        $memberships = [];
        foreach ([1, 2, 3, 4] as $n) {
            $members[$n] = Member::factory()->gym($this->gym)->create(['member_number' => $n]);
            $memberships[$n] = Membership::factory()->member($members[$n])->create();
        }
        // A visit earlier in the week still counts in the delta's row.
        Checkin::factory()->member($members[3])->create(['membership_id' => $memberships[3]->id, 'occurred_at' => '2026-03-12 09:00:00']);

        Carbon::setTestNow('2026-03-13 10:00:00');
        $since = $this->copy()['generated_at'];

        // Changed in another order than their numbers.
        Carbon::setTestNow('2026-03-13 10:05:00');
        $members[4]->forceFill(['full_name' => 'Four'])->save();
        Carbon::setTestNow('2026-03-13 10:06:00');
        $members[2]->forceFill(['full_name' => 'Two'])->save();
        Checkin::factory()->member($members[3])->create(['membership_id' => $memberships[3]->id]);

        Carbon::setTestNow('2026-03-13 10:07:00');
        $delta = $this->copy($since);
        $full = $this->copy();

        $this->assertSame([2, 4], array_column($delta['members'], 'member_number'));
        $byId = static fn (array $rows) => collect($rows)->keyBy('id');
        foreach (['members', 'memberships'] as $list) {
            foreach ($delta[$list] as $row) {
                $this->assertSame($byId($full[$list])[$row['id']], $row, $list);
            }
        }
        $this->assertSame(self::sorted([$memberships[2]->id, $memberships[3]->id, $memberships[4]->id]), self::ids($delta['memberships']));
        $this->assertSame(2, $byId($delta['memberships'])[$memberships[3]->id]['visits_this_week']);
        $this->assertSame($full['debts'], $delta['debts']);
    }

    public function test_rows_written_while_a_copy_is_read_come_in_the_next_delta(): void
    {
        Carbon::setTestNow('2026-03-13 09:00:00');
        Member::factory()->gym($this->gym)->create();
        $start = Carbon::parse('2026-03-13 10:00:00');
        Carbon::setTestNow($start);

        // While the copy reads the memberships (the members were read already),
        // two members are written: one by a request that stamped it 30 s
        // earlier and commits only now, and one stamped now, after which the
        // read goes on for minutes.
        $written = [];
        $listening = true;
        DB::listen(function ($query) use (&$written, &$listening, $start): void {
            if (! $listening || ! str_contains($query->sql, 'from "memberships"')) {
                return;
            }
            $listening = false;
            foreach ([$start->copy()->subSeconds(30), $start->copy()->addSecond()] as $stamp) {
                $id = (string) \Illuminate\Support\Str::uuid();
                DB::table('gym_members')->insert([
                    'id' => $id, 'gym_id' => $this->gym->id, 'member_number' => 100 + count($written), 'full_name' => 'Late', 'card_code' => Member::newCardCode(),
                    'status' => 'active', 'created_at' => $stamp, 'updated_at' => $stamp,
                ]);
                $written[] = $id;
            }
            Carbon::setTestNow($start->copy()->addMinutes(5));
        });

        $first = $this->copy();
        $this->assertCount(1, $first['members']);
        $this->assertSame('2026-03-13T10:00:00.000Z', $first['generated_at']);

        Carbon::setTestNow('2026-03-13 10:06:00');
        $next = $this->copy($first['generated_at']);
        $this->assertSame(self::sorted($written), self::ids($next['members']));
    }

    public function test_the_copy_is_gzip_compressed_only_for_a_client_that_accepts_it(): void
    {
        $plain = $this->copy();
        foreach (['gzip, deflate, br' => true, 'deflate' => false, 'gzip;q=0, deflate' => false, 'br;q=1.0, GZIP;q=0.5' => true] as $accepted => $gzip) {
            $response = $this->get("/api/v1/gyms/{$this->gym->id}/desk/data", $this->bearer() + ['Accept' => 'application/json', 'Accept-Encoding' => $accepted])->assertOk();
            $body = $response->streamedContent();
            $this->assertSame($gzip ? 'gzip' : null, $response->headers->get('Content-Encoding'), $accepted);
            $this->assertSame($plain, json_decode($gzip ? gzdecode($body) : $body, true, 512, JSON_THROW_ON_ERROR)['data'], $accepted);
        }
    }

    public function test_a_since_that_is_not_a_time_is_refused_and_an_old_one_gets_a_full_copy(): void
    {
        foreach (['yesterday', '2026-02-30T10:00:00Z', '2026-03-10 10:00:00', '2026-03-10T10:00:00', '1710064800'] as $since) {
            $this->request($since)->assertStatus(422)->assertJsonValidationErrors('since');
        }
        foreach (['2026-03-13T09:00:00Z', '2026-03-13T10:00:00.123+01:00', '2026-03-13T09:00Z'] as $since) {
            $this->assertTrue($this->copy($since)['partial'], $since);
        }
        $this->assertFalse($this->copy('2026-03-01T10:00:00Z')['partial']);
    }
}

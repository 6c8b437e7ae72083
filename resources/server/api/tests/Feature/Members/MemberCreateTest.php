<?php

namespace Tests\Feature\Members;

use App\Models\Debt;
use App\Models\EditorDevice;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Models\Plan;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class MemberCreateTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const ID = '6b0e3f0a-2c1d-4b8e-9f10-0a1b2c3d4e5f';

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-15 11:00:00');
    }

    /** @param array<string, string> $headers */
    private function create(array $body, array $headers = []): TestResponse
    {
        return $this->postJson("/api/v1/gyms/{$this->gym->id}/members", $body, $this->bearer() + $headers);
    }

    public function test_a_member_is_registered_with_the_next_number_and_a_card_code_and_answered_as_a_row(): void
    {
        $answer = $this->create(['id' => strtoupper(self::ID), 'full_name' => '  Amine Belkacem ', 'phone' => '0555 12 34 56', 'gender' => 'male', 'notes' => ''])
            ->assertCreated();

        $answer->assertJsonPath('data.id', self::ID)
            ->assertJsonPath('data.member_number', 1)
            ->assertJsonPath('data.full_name', 'Amine Belkacem')
            ->assertJsonPath('data.phone', '+213555123456')
            ->assertJsonPath('data.status', 'active')
            ->assertJsonPath('data.current_membership', null)
            ->assertJsonPath('data.balance_due', 0);
        $member = Member::query()->findOrFail(self::ID);
        $this->assertMatchesRegularExpression('/^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{12}$/', $member->card_code);
        $this->assertSame($member->card_code, $answer->json('data.card_code'));
        $this->assertNull($member->notes);
        $this->assertSame('2026-03-15 11:00:00', $member->joined_at->format('Y-m-d H:i:s'));
        $this->assertSame(1, $this->gym->fresh()->next_member_number);
    }

    public function test_numbers_count_members_in_the_bin_and_are_never_given_again_after_a_delete_for_good(): void
    {
        Member::factory()->gym($this->gym)->binned()->create(['member_number' => 7]);
        $this->create(['full_name' => 'Eighth'])->assertJsonPath('data.member_number', 8);

        // #8 and the binned #7 are deleted for good; the next is still 9.
        $this->deleteJson("/api/v1/gyms/{$this->gym->id}/members/" . Member::query()->where('member_number', 8)->value('id'), [], $this->bearer())->assertOk();
        $this->deleteJson("/api/v1/gyms/{$this->gym->id}/member-bin", [], $this->bearer())->assertOk()->assertJsonPath('data.deleted', 2);
        $this->create(['full_name' => 'Ninth'])->assertJsonPath('data.member_number', 9);

        // Numbers are the gym's own.
        $other = Accounts::gym(Accounts::user(), 'owner', 'Other');
        Member::factory()->gym($other)->create(['member_number' => 50]);
        $this->create(['full_name' => 'Tenth'])->assertJsonPath('data.member_number', 10);
    }

    public function test_the_replay_of_an_offline_create_keeps_its_number_card_code_and_time_when_they_are_free(): void
    {
        Member::factory()->gym($this->gym)->create(['member_number' => 3, 'card_code' => 'AAAAAAAAAAAA']);
        EditorDevice::query()->create(['gym_id' => $this->gym->id, 'device_id' => 'front-desk', 'device_name' => 'Front desk PC', 'claimed_at' => Carbon::parse('2026-03-01 09:00:00'), 'seen_at' => Carbon::now()]);
        $replay = ['X-Desk-Replay' => '1', 'X-Desk-Device' => 'front-desk'];

        $kept = $this->create(['full_name' => 'Offline', 'member_number' => 4, 'card_code' => 'BBBBBBBBBBBB', 'at' => '2026-03-14T08:30:00Z'], $replay)->assertCreated();
        $this->assertSame(4, $kept->json('data.member_number'));
        $this->assertSame('BBBBBBBBBBBB', $kept->json('data.card_code'));
        $this->assertSame('2026-03-14 08:30:00', Member::query()->findOrFail($kept->json('data.id'))->joined_at->format('Y-m-d H:i:s'));

        // Taken (or already given) number, taken or malformed code, a time in the future: allocated anew.
        $taken = $this->create(['full_name' => 'Late', 'member_number' => 4, 'card_code' => 'AAAAAAAAAAAA', 'at' => '2026-03-16T08:30:00Z'], $replay)->assertCreated();
        $this->assertSame(5, $taken->json('data.member_number'));
        $this->assertNotSame('AAAAAAAAAAAA', $taken->json('data.card_code'));
        $this->assertSame('2026-03-15 11:00:00', Member::query()->findOrFail($taken->json('data.id'))->joined_at->format('Y-m-d H:i:s'));

        // Outside a replay the time is always now.
        $live = $this->create(['full_name' => 'Live', 'at' => '2026-03-14T08:30:00Z'])->assertCreated();
        $this->assertSame('2026-03-15 11:00:00', Member::query()->findOrFail($live->json('data.id'))->joined_at->format('Y-m-d H:i:s'));
    }

    /** @return array<string, array{array<string, mixed>, string, string}> */
    public static function refusedFields(): array
    {
        return [
            'blank name' => [['full_name' => '   '], 'full_name', 'members.fields.nameRequired'],
            'short phone' => [['phone' => '0555 12'], 'phone', 'members.fields.phoneInvalid'],
            'short guardian phone' => [['guardian_phone' => '12345'], 'guardian_phone', 'members.fields.phoneInvalid'],
            'born today' => [['date_of_birth' => '2026-03-15'], 'date_of_birth', 'members.fields.birthDateInvalid'],
            'check-in code of 3 digits' => [['checkin_code' => '123'], 'checkin_code', 'members.fields.checkinCodeFormat'],
            'check-in code taken' => [['checkin_code' => '4321'], 'checkin_code', 'members.fields.checkinCodeTaken'],
            'card number with letters' => [['badge_number' => '12AB'], 'badge_number', 'members.fields.badgeNumberFormat'],
            'card number of 21 digits' => [['badge_number' => str_repeat('9', 21)], 'badge_number', 'members.fields.badgeNumberFormat'],
            'card number taken' => [['badge_number' => '00 123'], 'badge_number', 'members.fields.badgeNumberTaken'],
            // 16777339 = 0x100007B: a full read of the card the panel keeps as 123
            'card number taken in its 24 low bits' => [['badge_number' => '16777339'], 'badge_number', 'members.fields.badgeNumberTaken'],
            'fingerprint ID taken' => [['device_pin' => '77'], 'device_pin', 'members.fields.devicePinTaken'],
            'id of another member' => [['id' => self::ID], 'id', 'members.fields.idTaken'],
        ];
    }

    /** @dataProvider refusedFields */
    public function test_a_refused_field_is_named_and_nothing_is_written(array $body, string $field, string $message): void
    {
        $other = Accounts::gym(Accounts::user(), 'owner', 'Other');
        Member::factory()->gym($other)->create(['id' => self::ID]);
        Member::factory()->gym($this->gym)->create(['checkin_code' => '4321', 'badge_number' => '123', 'device_pin' => '77']);

        $this->create($body + ['full_name' => 'Sara Haddad', 'membership' => ['plan_id' => null, 'duration_days' => 30, 'price' => 1000]])
            ->assertStatus(422)
            ->assertJsonPath("errors.$field", [__($message)]);

        $this->assertSame(1, Member::query()->where('gym_id', $this->gym->id)->count());
        $this->assertSame(0, Membership::query()->count() + Payment::query()->count());
    }

    public function test_card_numbers_match_equal_or_by_their_24_low_bits_only(): void
    {
        Member::factory()->gym($this->gym)->create(['badge_number' => '123']);
        Member::factory()->gym($this->gym)->binned()->create(['badge_number' => null]);

        // 0123 is stored as 123 (taken); 16777216 + 124 differs in its low bits; 99999999999999999999
        // (20 digits, beyond 64 bits) is another card.
        $this->create(['full_name' => 'A', 'badge_number' => '0123'])->assertStatus(422);
        $b = $this->create(['full_name' => 'B', 'badge_number' => '16777340'])->assertCreated()->json('data.id');
        $c = $this->create(['full_name' => 'C', 'badge_number' => '99999999999999999999'])->assertCreated()->json('data.id');
        $this->assertSame(['16777340', '99999999999999999999'], [Member::query()->find($b)->badge_number, Member::query()->find($c)->badge_number]);
    }

    public function test_the_first_membership_is_sold_with_the_member_and_its_ids_come_from_the_desk(): void
    {
        $plan = Plan::factory()->gym($this->gym)->create(['name' => 'Monthly', 'price' => 3000, 'duration_days' => 30]);
        $membershipId = '7c0e3f0a-2c1d-4b8e-9f10-0a1b2c3d4e5f';
        $debtId = '8d0e3f0a-2c1d-4b8e-9f10-0a1b2c3d4e5f';

        $answer = $this->create(['id' => self::ID, 'full_name' => 'Sara', 'membership' => [
            'id' => $membershipId, 'debt_id' => $debtId, 'plan_id' => $plan->id, 'start_date' => null, 'price' => 3000, 'amount_paid' => 1000,
        ]])->assertCreated();

        $answer->assertJsonPath('data.current_membership.id', $membershipId)
            ->assertJsonPath('data.current_membership.plan.id', $plan->id)
            ->assertJsonPath('data.current_membership.plan.name', 'Monthly')
            ->assertJsonPath('data.current_membership.days_remaining', 30)
            ->assertJsonPath('data.balance_due', 2000);
        $this->assertSame(self::ID, Debt::query()->findOrFail($debtId)->gym_member_id);
        $this->assertSame(1000, Payment::query()->where('membership_id', $membershipId)->sole()->amount);
    }

    public function test_a_refused_sale_leaves_no_member_no_membership_no_payment_and_no_debt(): void
    {
        $this->create(['full_name' => 'Sara', 'membership' => ['plan_id' => null, 'duration_days' => 30, 'price' => 1000, 'amount_paid' => 2000]])
            ->assertStatus(422)->assertJsonPath('code', 'paid_more_than_price')->assertJsonPath('message', __('members.errors.paid_more_than_price'));
        $this->create(['full_name' => 'Sara', 'membership' => ['price' => 1000]])
            ->assertStatus(422)->assertJsonPath('code', 'duration_required');
        $this->create(['full_name' => 'Sara', 'membership' => ['duration_days' => 30, 'price' => -5, 'payment_method' => 'gold']])
            ->assertStatus(422)->assertJsonValidationErrors(['membership.price', 'membership.payment_method']);

        $this->assertSame(0, Member::query()->count() + Membership::query()->count() + Payment::query()->count() + Debt::query()->count());
        $this->assertSame(0, $this->gym->fresh()->next_member_number);
    }

    public function test_the_same_create_sent_twice_makes_one_member(): void
    {
        $body = ['id' => self::ID, 'full_name' => 'Sara', 'membership' => ['duration_days' => 30, 'price' => 1000]];
        $key = ['Idempotency-Key' => 'create-sara-1'];

        $first = $this->create($body, $key)->assertCreated();
        $this->create($body, $key)->assertCreated()->assertHeader('Idempotent-Replayed', 'true')->assertJsonPath('data.id', $first->json('data.id'));
        // Sent again without its key: the page-made id is refused, no second member.
        $this->create($body)->assertStatus(422)->assertJsonPath('errors.id', [__('members.fields.idTaken')]);

        $this->assertSame(1, Member::query()->count());
        $this->assertSame(1, Membership::query()->count());
        $this->assertSame(1, Payment::query()->count());
    }
}

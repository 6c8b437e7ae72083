<?php

namespace Tests\Feature\Members;

use App\Models\Debt;
use App\Models\DropIn;
use App\Models\DropInType;
use App\Models\Group;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Plan;
use App\Services\Desk\DeskRows;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Http\UploadedFile;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

/**
 * The members' writes beyond the shared cases: the answers' shapes (the
 * desk's rows plus what it computes), a membership edit's present and absent
 * keys, and the single sessions' types.
 */
class MemberWritesTest extends TestCase
{
    use RefreshDatabase;
    use OwnsGymWithMember;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember(['full_name' => 'Amine']);
    }

    /** The keys of a desk copy row of the table. */
    private function rowKeys(string $table, object $row): array
    {
        $rows = new DeskRows($this->gym);

        return array_keys(match ($table) {
            'member' => $rows->member($row),
            'membership' => $rows->membership($row, 0),
            'debt' => $rows->debt($row),
            'drop_in' => $rows->dropIn($row),
        });
    }

    public function test_the_answers_are_the_desk_rows_with_what_the_desk_computes(): void
    {
        $plan = Plan::factory()->gym($this->gym)->create(['name' => 'Monthly']);
        $plan->delete();
        $running = Membership::factory()->member($this->member)->days('2026-03-01', '2026-03-20')->create(['plan_id' => $plan->id, 'sessions_total' => 10, 'sessions_used' => 12]);
        Membership::factory()->member($this->member)->days('2026-03-10', '2026-03-18')->create();
        Debt::factory()->member($this->member)->create(['amount' => 1000, 'paid_amount' => 250.5, 'remaining' => 749.5]);
        Debt::factory()->member($this->member)->create(['amount' => 300, 'paid_amount' => 300, 'remaining' => 0, 'settled_at' => Carbon::now()]);

        $member = $this->send('PUT', "/members/{$this->member->id}", ['notes' => 'Knee'])->assertOk()->json('data');
        $this->assertSame([...$this->rowKeys('member', DB::table('gym_members')->find($this->member->id)), 'current_membership', 'latest_membership', 'balance_due', 'pending_sync'], array_keys($member));
        $this->assertSame('Knee', $member['notes']);
        $this->assertSame(749.5, $member['balance_due']);
        $this->assertFalse($member['pending_sync']);
        // The one ending last is used up: the other one lets the member in; the latest is the one ending last.
        $this->assertSame('2026-03-18', $member['current_membership']['end_date']);
        $latest = $member['latest_membership'];
        $this->assertSame($running->id, $latest['id']);
        $this->assertSame([...$this->rowKeys('membership', DB::table('memberships')->find($running->id)),
            'sessions_remaining', 'days_remaining', 'is_active', 'is_upcoming', 'is_expiring_soon', 'plan', 'group'], array_keys($latest));
        $this->assertSame([0, 5, false, false, false], [$latest['sessions_remaining'], $latest['days_remaining'], $latest['is_active'], $latest['is_upcoming'], $latest['is_expiring_soon']]);
        $this->assertSame(['Monthly', true], [$latest['plan']['name'], $latest['plan']['deleted']]);
        $this->assertNull($latest['group']);

        Carbon::setTestNow('2026-03-15 11:05:00');
        $debts = $this->send('POST', "/members/{$this->member->id}/debts", ['amount' => '20', 'description' => 'Towel'])->assertOk()->json('data');
        $this->assertSame(769.5, $debts['balance_due']);
        $this->assertSame(['Towel', null, null], array_column($debts['debts'], 'description'));
        $this->assertSame($this->rowKeys('debt', (object) ((array) DB::table('debts')->first() + ['plan_name' => null])), array_keys($debts['debts'][0]));
    }

    public function test_a_membership_edit_changes_only_the_keys_it_holds(): void
    {
        $plan = Plan::factory()->gym($this->gym)->create(['allowed_days' => [1, 3], 'weekly_limit' => 2, 'section_ids' => ['s1']]);
        $membership = Membership::factory()->member($this->member)->days('2026-03-01', '2026-03-31')
            ->create(['sessions_total' => 10, 'sessions_used' => 4, 'notes' => 'Evening', 'section_ids' => ['s9']]);
        $path = "/members/{$this->member->id}/memberships/{$membership->id}";

        // Dates given as null are no dates to change; other nulls clear.
        $answer = $this->send('PUT', $path, ['start_date' => null, 'end_date' => null, 'sessions_total' => null, 'section_ids' => []])->assertOk()->json('data');
        $this->assertSame(['2026-03-01', '2026-03-31', null, 4, 'Evening', null], [$answer['start_date'], $answer['end_date'], $answer['sessions_total'], $answer['sessions_used'], $answer['notes'], $answer['section_ids']]);

        // Another plan brings its terms; no plan takes them away.
        $answer = $this->send('PUT', $path, ['plan_id' => $plan->id])->assertOk()->json('data');
        $this->assertSame([[1, 3], 2, ['s1'], 'Evening'], [$answer['allowed_days'], $answer['weekly_limit'], $answer['section_ids'], $answer['notes']]);
        $answer = $this->send('PUT', $path, ['plan_id' => null])->assertOk()->json('data');
        $this->assertSame([null, null, null, null], [$answer['plan_id'], $answer['allowed_days'], $answer['weekly_limit'], $answer['section_ids']]);

        // A group other members fill is refused; the membership's own group is no change.
        $full = Group::factory()->gym($this->gym)->create(['capacity' => 1]);
        $other = Member::factory()->gym($this->gym)->create();
        Membership::factory()->member($other)->create(['group_id' => $full->id]);
        $this->send('PUT', $path, ['group_id' => $full->id])->assertStatus(422)->assertJsonPath('code', 'group_full');
        $membership->forceFill(['group_id' => $full->id])->save();
        $this->send('PUT', $path, ['group_id' => $full->id, 'notes' => 'Kept'])->assertOk()->assertJsonPath('data.notes', 'Kept');
    }

    public function test_a_session_is_sold_at_its_types_price_and_a_deleted_type_is_gone(): void
    {
        $type = DropInType::factory()->gym($this->gym)->create(['name' => 'Day pass', 'price' => 450]);
        $free = DropInType::factory()->gym($this->gym)->create(['name' => 'Trial', 'price' => 0]);
        $gone = DropInType::factory()->gym($this->gym)->create();
        $gone->delete();

        $sold = $this->send('POST', '/drop-ins', ['gym_drop_in_type_id' => $type->id, 'amount' => 1, 'name' => 'Ali'])->assertOk()->json('data');
        $this->assertSame($this->rowKeys('drop_in', DB::table('drop_ins')->find($sold['id'])), array_keys($sold));
        $this->assertSame([450, 'Day pass', 'Ali'], [$sold['amount'], $sold['type_name'], $sold['name']]);
        $this->assertDatabaseHas('payments', ['gym_drop_in_id' => $sold['id'], 'amount' => '450.00', 'source' => 'drop_in']);
        // A free session takes no payment.
        $trial = $this->send('POST', '/drop-ins', ['gym_drop_in_type_id' => $free->id])->assertOk()->json('data');
        $this->assertDatabaseMissing('payments', ['gym_drop_in_id' => $trial['id']]);
        $this->send('POST', '/drop-ins', ['gym_drop_in_type_id' => $gone->id])->assertStatus(422)->assertJsonPath('code', 'drop_in_type_not_found');

        $canceled = $this->send('POST', "/drop-ins/{$sold['id']}/cancel")->assertOk()->json('data');
        $this->assertSame('2026-03-15T11:00:00Z', $canceled['canceled_at']);
        $this->assertNotNull($canceled['canceled_by']);
        $this->assertSame(2, DropIn::query()->count());
    }

    public function test_the_form_edit_takes_its_fields_and_the_photo(): void
    {
        Storage::fake('public');
        $jpeg = UploadedFile::fake()->createWithContent('face.jpg', "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00" . str_repeat("\0", 32));
        $answer = $this->post(
            "/api/v1/gyms/{$this->gym->id}/members/{$this->member->id}/update",
            ['full_name' => ' Amine B. ', 'phone' => '0661 22 33 44', 'photo' => $jpeg],
            $this->bearer() + ['Accept' => 'application/json']
        )->assertOk();

        $this->assertSame(['Amine B.', '+213661223344'], [$answer->json('data.full_name'), $answer->json('data.phone')]);
        $this->assertStringStartsWith(asset('storage/members/'), $answer->json('data.photo'));
    }
}

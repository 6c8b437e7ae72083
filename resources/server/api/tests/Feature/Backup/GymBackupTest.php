<?php

namespace Tests\Feature\Backup;

use App\Models\Checkin;
use App\Models\Debt;
use App\Models\DropIn;
use App\Models\DropInType;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Models\Plan;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The copy of the gym's records that the desktop keeps in its backup folder. */
class GymBackupTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        Carbon::setTestNow('2026-03-15 11:00:00');
    }

    /** @return array<string, mixed> the answer's data */
    private function backup(string $query = ''): array
    {
        $answer = $this->get("/api/v1/gyms/{$this->gym->id}/backup$query", $this->bearer() + ['Accept' => 'application/json']);
        $answer->assertOk();
        $this->assertStringContainsString('no-store', (string) $answer->headers->get('Cache-Control'));

        return json_decode($answer->streamedContent(), true, 512, JSON_THROW_ON_ERROR)['data'];
    }

    /** One of each record in the gym, written on 1 March. */
    private function fill(Gym $gym, string $name): array
    {
        Carbon::setTestNow('2026-03-01 08:00:00');
        $member = Member::factory()->gym($gym)->create(['full_name' => $name, 'date_of_birth' => '1990-05-04', 'notes' => 'Knee']);
        $plan = Plan::factory()->gym($gym)->create(['name' => "$name plan", 'price' => 2500.5, 'sessions_limit' => 12]);
        $membership = Membership::factory()->member($member)->create(['plan_id' => $plan->id, 'price' => 2500.5, 'amount_paid' => 1000, 'sessions_total' => 12]);
        $payment = Payment::factory()->forMembership($membership)->create(['amount' => 1000]);
        $visit = Checkin::factory()->member($member)->create(['method' => 'card']);
        $type = DropInType::factory()->gym($gym)->create();
        $dropIn = DropIn::factory()->of($type)->create(['name' => 'Walk-in', 'phone' => '0555000000']);
        $debt = Debt::factory()->member($member)->create(['amount' => 1500.5, 'remaining' => 1500.5]);
        Carbon::setTestNow('2026-03-15 11:00:00');

        return compact('member', 'plan', 'membership', 'payment', 'visit', 'dropIn', 'debt');
    }

    public function test_the_backup_holds_every_list_with_its_fields(): void
    {
        $rows = $this->fill($this->gym, 'Amine');
        $binned = Member::factory()->gym($this->gym)->binned()->create(['full_name' => 'Gone']);
        $rows['plan']->delete();

        $data = $this->backup();

        $this->assertSame(1, $data['format']);
        $this->assertSame([$this->gym->id, 'Iron Gym', $this->gym->code], [$data['gym']['id'], $data['gym']['name'], $data['gym']['code']]);
        $this->assertSame('2026-03-15T11:00:00.000Z', $data['generated_at']);

        $this->assertSame([$rows['member']->id, $binned->id], array_column($data['members'], 'id'));
        $this->assertSame([
            'id' => $rows['member']->id, 'member_number' => 1, 'full_name' => 'Amine', 'phone' => $rows['member']->phone, 'gender' => null,
            'date_of_birth' => '1990-05-04', 'status' => 'active', 'card_code' => $rows['member']->card_code, 'guardian_name' => null,
            'guardian_phone' => null, 'license_number' => null, 'license_expires_on' => null, 'medical_expires_on' => null,
            'joined_at' => '2026-03-01T08:00:00Z', 'notes' => 'Knee', 'deleted_at' => null,
        ], $data['members'][0]);
        $this->assertSame('2026-03-15T11:00:00Z', $data['members'][1]['deleted_at']);

        $this->assertSame([[
            'id' => $rows['plan']->id, 'name' => 'Amine plan', 'price' => 2500.5, 'duration_days' => 30, 'sessions_limit' => 12,
            'deleted_at' => '2026-03-15T11:00:00Z',
        ]], $data['plans']);
        $this->assertSame([[
            'id' => $rows['membership']->id, 'gym_member_id' => $rows['member']->id, 'plan_id' => $rows['plan']->id,
            'start_date' => $rows['membership']->start_date, 'end_date' => $rows['membership']->end_date, 'price' => 2500.5,
            'amount_paid' => 1000, 'payment_status' => 'paid', 'sessions_total' => 12, 'sessions_used' => 0, 'status' => 'active',
            'canceled_at' => null, 'notes' => null,
        ]], $data['memberships']);
        $this->assertSame([[
            'id' => $rows['payment']->id, 'gym_member_id' => $rows['member']->id, 'membership_id' => $rows['membership']->id,
            'amount' => 1000, 'currency' => 'DZD', 'payment_method' => 'cash', 'status' => 'succeeded', 'description' => 'Membership',
            'paid_at' => '2026-03-01T08:00:00Z', 'refunded_at' => null, 'created_at' => '2026-03-01T08:00:00Z',
        ]], $data['payments']);
        $this->assertSame([[
            'id' => $rows['visit']->id, 'gym_member_id' => $rows['member']->id, 'method' => 'card',
            'checked_in_at' => '2026-03-01T08:00:00Z', 'voided_at' => null, 'void_reason' => null,
        ]], $data['visits']);
        $this->assertSame([[
            'id' => $rows['dropIn']->id, 'type_name' => 'Day pass', 'name' => 'Walk-in', 'phone' => '0555000000', 'amount' => 500,
            'occurred_at' => '2026-03-01T08:00:00Z', 'canceled_at' => null,
        ]], $data['drop_ins']);
        $this->assertSame([[
            'id' => $rows['debt']->id, 'gym_member_id' => $rows['member']->id, 'amount' => 1500.5, 'paid_amount' => 0, 'remaining' => 1500.5,
            'description' => null, 'created_at' => '2026-03-01T08:00:00Z', 'settled_at' => null,
        ]], $data['debts']);
    }

    public function test_since_keeps_only_recent_or_changed_payments_visits_and_sessions(): void
    {
        $old = $this->fill($this->gym, 'Amine');
        Carbon::setTestNow('2026-03-14 10:00:00');
        $recent = $this->fill($this->gym, 'Sara');
        // fill() wrote Sara's rows on 1 March too: move them to the 14th.
        foreach (['payments' => 'payment', 'checkins' => 'visit', 'drop_ins' => 'dropIn'] as $table => $key) {
            DB::table($table)->where('id', $recent[$key]->id)->update(['created_at' => '2026-03-14 10:00:00', 'updated_at' => '2026-03-14 10:00:00']);
        }
        // Amine's old rows refunded, voided, canceled since, with their change time left as it was.
        $since = '2026-03-14T09:59:59.500+00:00';
        $refunded = Payment::factory()->forMembership($old['membership'])->create(['created_at' => '2026-03-02 00:00:00', 'updated_at' => '2026-03-02 00:00:00', 'refunded_at' => '2026-03-14 12:00:00', 'status' => 'refunded']);
        $voided = Checkin::factory()->member($old['member'])->create(['created_at' => '2026-03-02 00:00:00', 'updated_at' => '2026-03-02 00:00:00', 'voided_at' => '2026-03-14 12:00:00']);
        $changed = Checkin::factory()->member($old['member'])->create(['created_at' => '2026-03-02 00:00:00', 'updated_at' => '2026-03-14 09:59:59']);

        $data = $this->backup('?since=' . urlencode($since));

        $this->assertEqualsCanonicalizing([$recent['payment']->id, $refunded->id], array_column($data['payments'], 'id'));
        // Stored times are to the second: a row of 09:59:59 counts for a since of 09:59:59.5.
        $this->assertEqualsCanonicalizing([$recent['visit']->id, $voided->id, $changed->id], array_column($data['visits'], 'id'));
        $this->assertSame([$recent['dropIn']->id], array_column($data['drop_ins'], 'id'));
        // The other lists are whole.
        $this->assertCount(2, $data['members']);
        $this->assertCount(2, $data['memberships']);
        $this->assertCount(2, $data['debts']);
        $this->assertCount(2, $data['plans']);

        $this->assertCount(3, $this->backup('?since=')['payments']);
    }

    public function test_another_gyms_rows_are_never_in_the_backup(): void
    {
        $ours = $this->fill($this->gym, 'Amine');
        $this->fill(Accounts::gym(Accounts::user(), 'owner', 'Their gym'), 'Other');

        foreach (['', '?since=2026-01-01T00:00:00Z'] as $query) {
            $data = $this->backup($query);
            foreach (['member' => 'members', 'plan' => 'plans', 'membership' => 'memberships', 'payment' => 'payments', 'visit' => 'visits', 'dropIn' => 'drop_ins', 'debt' => 'debts'] as $key => $list) {
                $this->assertSame([$ours[$key]->id], array_column($data[$list], 'id'), "$list$query");
            }
        }
    }

    public function test_an_unreadable_since_is_refused_and_only_managers_of_the_gym_get_the_backup(): void
    {
        foreach (['yesterday', '2026-02-30T10:00:00Z', '2026-03-14 10:00'] as $since) {
            $answer = $this->getJson("/api/v1/gyms/{$this->gym->id}/backup?since=" . urlencode($since), $this->bearer());
            $this->assertSame([422, ['since']], [$answer->status(), array_keys($answer->json('errors') ?? [])], $since);
        }

        $tokens = Accounts::staffTokens($this->gym);
        $expected = ['owner' => 200, 'manager' => 200, 'receptionist' => 403, 'trainer' => 403, 'another gym\'s owner' => 404];
        foreach ($expected as $role => $status) {
            $this->assertSame($status, $this->getJson("/api/v1/gyms/{$this->gym->id}/backup", Accounts::bearer($tokens[$role]))->getStatusCode(), $role);
        }
    }

    public function test_a_client_that_accepts_gzip_gets_the_same_backup_compressed(): void
    {
        $this->fill($this->gym, 'Amine');
        $plain = $this->get("/api/v1/gyms/{$this->gym->id}/backup", $this->bearer())->streamedContent();
        $answer = $this->get("/api/v1/gyms/{$this->gym->id}/backup", $this->bearer() + ['Accept-Encoding' => 'gzip, deflate']);

        $this->assertSame('gzip', $answer->headers->get('Content-Encoding'));
        $this->assertSame($plain, gzdecode($answer->streamedContent()));
    }
}

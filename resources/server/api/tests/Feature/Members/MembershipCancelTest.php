<?php

namespace Tests\Feature\Members;

use App\Models\Debt;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class MembershipCancelTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Member $member;

    private Membership $membership;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-15 11:00:00');

        // Price 3000: 1000 paid at the sale, 500 paid later on the debt of 2000.
        $this->member = Member::factory()->gym($this->gym)->create();
        $this->membership = Membership::factory()->member($this->member)->create(['price' => 3000, 'amount_paid' => 1500]);
        Payment::factory()->forMembership($this->membership)->create(['amount' => 1000]);
        Payment::factory()->forMembership($this->membership)->create(['amount' => 500, 'source' => 'debt']);
        Payment::factory()->forMembership($this->membership)->create(['amount' => 200, 'status' => 'refunded', 'refund_reason' => 'Price lowered']);
    }

    private function cancel(array $body, ?Membership $membership = null, ?Member $member = null): TestResponse
    {
        $membership ??= $this->membership;
        $member ??= $this->member;

        return $this->postJson("/api/v1/gyms/{$this->gym->id}/members/{$member->id}/memberships/{$membership->id}/cancel", $body, $this->bearer());
    }

    public function test_a_refund_takes_the_payments_out_of_the_revenue_and_settles_or_drops_the_debts(): void
    {
        $partlyPaid = Debt::factory()->member($this->member)->create(['membership_id' => $this->membership->id, 'amount' => 2000, 'paid_amount' => 500, 'remaining' => 1500]);
        $unpaid = Debt::factory()->member($this->member)->create(['membership_id' => $this->membership->id, 'amount' => 300]);
        $otherDebt = Debt::factory()->member($this->member)->create(['amount' => 400]);

        $this->cancel(['refund' => true, 'reason' => 'Moved away'])->assertOk()
            ->assertJsonPath('data.id', $this->membership->id)
            ->assertJsonPath('data.status', 'canceled');

        $this->assertSame('Moved away', $this->membership->fresh()->cancellation_reason);
        $payments = Payment::query()->orderBy('amount')->get(['amount', 'status', 'refund_reason'])->toArray();
        $this->assertSame([
            ['amount' => 200, 'status' => 'refunded', 'refund_reason' => 'Price lowered'],
            ['amount' => 500, 'status' => 'refunded', 'refund_reason' => 'Moved away'],
            ['amount' => 1000, 'status' => 'refunded', 'refund_reason' => 'Moved away'],
        ], $payments);
        $settled = $partlyPaid->fresh();
        $this->assertSame([500, 500, 0], [$settled->amount, $settled->paid_amount, $settled->remaining]);
        $this->assertNotNull($settled->settled_at);
        $this->assertNull($unpaid->fresh());
        $this->assertNull($otherDebt->fresh()->settled_at);
    }

    public function test_without_refund_the_money_and_the_debts_stay(): void
    {
        $debt = Debt::factory()->member($this->member)->create(['membership_id' => $this->membership->id]);

        $this->cancel([])->assertOk()->assertJsonPath('data.status', 'canceled');

        $this->assertSame(2, Payment::query()->where('status', 'succeeded')->count());
        $this->assertNull($debt->fresh()->settled_at);
        $this->cancel(['refund' => true])->assertStatus(422)->assertJsonPath('code', 'membership_not_active');
        $this->assertSame(2, Payment::query()->where('status', 'succeeded')->count());
    }

    public function test_a_refund_without_reason_says_the_membership_was_canceled(): void
    {
        $this->cancel(['refund' => true])->assertOk();

        $this->assertSame(['Membership canceled'], Payment::query()->where('amount', '!=', 200)->distinct()->pluck('refund_reason')->all());
    }

    public function test_the_membership_must_be_the_members(): void
    {
        $other = Member::factory()->gym($this->gym)->create();

        $this->cancel(['refund' => true], null, $other)->assertNotFound();
        $this->assertSame('active', $this->membership->fresh()->status);
    }
}

<?php

namespace Tests\Feature\Sessions;

use App\Models\Debt;
use App\Models\DropIn;
use App\Models\DropInType;
use App\Models\Membership;
use App\Models\Payment;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

/**
 * Money rules across several rows at once: a payment spread over debts of
 * different memberships, a price change among several linked debts, a
 * session canceled twice.
 */
class MoneyRulesTest extends TestCase
{
    use RefreshDatabase;
    use OwnsGymWithMember;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember();
    }

    private function debt(?Membership $membership, int $amount, string $createdAt, int $paid = 0): Debt
    {
        $debt = Debt::factory()->member($this->member)->make([
            'membership_id' => $membership?->id, 'amount' => $amount, 'paid_amount' => $paid, 'remaining' => $amount - $paid,
        ]);
        $debt->created_at = Carbon::parse($createdAt);
        $debt->save();

        return $debt;
    }

    public function test_a_payment_goes_oldest_first_and_each_membership_counts_its_own_part(): void
    {
        $january = Membership::factory()->member($this->member)->create(['price' => 3000, 'amount_paid' => 2000]);
        $march = Membership::factory()->member($this->member)->create(['price' => 3000, 'amount_paid' => 1000]);
        $shake = $this->debt(null, 300, '2026-01-02 10:00:00');
        $older = $this->debt($january, 1000, '2026-01-05 10:00:00', 400);
        $newer = $this->debt($march, 2000, '2026-03-01 10:00:00');

        $debts = $this->send('POST', "/members/{$this->member->id}/debts/pay", ['amount' => 1500, 'payment_method' => 'card'])->assertOk()->json('data');

        $this->assertSame(1400, $debts['balance_due']);
        $this->assertSame([[300, 0, true], [1000, 0, true], [600, 1400, false]], array_map(static function (Debt $d): array {
            $d->refresh();

            return [$d->paid_amount, $d->remaining, $d->settled_at !== null];
        }, [$shake, $older, $newer]));
        // 600 of the payment went to January's debt and 600 to March's.
        $this->assertSame([2600, 1600], [$january->fresh()->amount_paid, $march->fresh()->amount_paid]);
        $payment = Payment::query()->sole();
        $this->assertSame(
            [1500, 'card', 'Debt payment', 'debt', $january->id, $this->member->id],
            [$payment->amount, $payment->payment_method, $payment->description, $payment->source, $payment->membership_id, $payment->gym_member_id]
        );
    }

    public function test_debts_of_one_instant_are_paid_in_the_order_they_arose(): void
    {
        // Ids that sort against the order of the debts.
        $ids = ['ffffffff-0000-4000-8000-000000000001', '00000000-0000-4000-8000-000000000002', '77777777-0000-4000-8000-000000000003'];
        Carbon::setTestNow('2026-03-15 11:00:00.500');
        foreach ([[$ids[0], 300], [$ids[1], 200], [$ids[2], 100]] as [$id, $amount]) {
            $this->send('POST', "/members/{$this->member->id}/debts", ['id' => $id, 'amount' => $amount])->assertSuccessful();
        }

        $this->send('POST', "/members/{$this->member->id}/debts/pay", ['amount' => 400, 'payment_method' => 'cash'])->assertOk();

        $this->assertSame(
            [[300, true], [100, false], [0, false]],
            array_map(static fn (string $id): array => [Debt::query()->findOrFail($id)->paid_amount, Debt::query()->findOrFail($id)->settled_at !== null], $ids)
        );
    }

    public function test_a_price_change_moves_the_newest_linked_debt_only_and_never_below_what_it_was_paid(): void
    {
        $membership = Membership::factory()->member($this->member)->create(['price' => 3000, 'amount_paid' => 1500]);
        Payment::factory()->forMembership($membership)->create(['amount' => 1500]);
        $first = $this->debt($membership, 500, '2026-03-01 10:00:00');
        $newest = $this->debt($membership, 1000, '2026-03-10 10:00:00', 600);
        $path = "/members/{$this->member->id}/memberships/{$membership->id}";

        $this->send('PUT', $path, ['price' => 3200])->assertOk()->assertJsonPath('data.price', 3200);
        $this->assertSame([[500, 500], [1200, 600]], [[$first->fresh()->amount, $first->fresh()->remaining], [$newest->fresh()->amount, $newest->fresh()->remaining]]);

        // Lowered by 1000, the newest debt stops at the 600 paid on it: settled, nothing given back (paid 1500 < 2200).
        $this->send('PUT', $path, ['price' => 2200])->assertOk();
        $newest->refresh();
        $this->assertSame([600, 0, true], [$newest->amount, $newest->remaining, $newest->settled_at !== null]);
        $this->assertSame([500, null], [$first->fresh()->amount, $first->fresh()->settled_at]);
        $this->assertSame(0, Payment::query()->where('status', 'refunded')->count());

        // A rise opens it again.
        $this->send('PUT', $path, ['price' => 2500])->assertOk();
        $newest->refresh();
        $this->assertSame([900, 300, null], [$newest->amount, $newest->remaining, $newest->settled_at]);
    }

    public function test_a_session_canceled_twice_keeps_its_first_cancel_and_one_refund(): void
    {
        $type = DropInType::factory()->gym($this->gym)->create(['price' => 500]);
        $sold = $this->send('POST', '/drop-ins', ['gym_drop_in_type_id' => $type->id])->assertOk()->json('data');
        $this->send('POST', "/drop-ins/{$sold['id']}/cancel")->assertOk();

        Carbon::setTestNow('2026-03-15 12:00:00');
        $this->send('POST', "/drop-ins/{$sold['id']}/cancel")->assertStatus(422)
            ->assertJsonPath('code', 'drop_in_already_canceled')->assertJsonPath('message', 'This session is already canceled.');

        $this->assertSame('2026-03-15 11:00:00', DropIn::query()->findOrFail($sold['id'])->canceled_at->format('Y-m-d H:i:s'));
        $payment = Payment::query()->sole();
        $this->assertSame(['refunded', '2026-03-15 11:00:00', 500], [$payment->status, $payment->refunded_at->format('Y-m-d H:i:s'), $payment->amount]);
        $this->assertSame(['total' => 0, 'count' => 0], $this->send('GET', '/drop-ins')->json('data.summary'));
    }
}

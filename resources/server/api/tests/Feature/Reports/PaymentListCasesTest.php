<?php

namespace Tests\Feature\Reports;

use App\Models\Member;
use App\Models\Payment;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Feature\Members\Cases;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** GET /payments runs the shared cases that the desk's offline list runs too. */
class PaymentListCasesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    public function test_the_payments_list_answers_the_shared_cases(): void
    {
        $this->openGymAsOwner();
        $doc = Cases::read('payments-list.json');
        Cases::freeze($doc);
        Cases::loadDay($doc, $this->gym);
        $memberId = array_column($doc['members'], 'id', 'member_number');
        foreach ($doc['payments'] as $p) {
            $at = Cases::resolve($p['at'], $this->gym);
            $payment = new Payment([
                'id' => $p['id'], 'gym_id' => $this->gym->id, 'gym_member_id' => $p['member'] === null ? null : $memberId[$p['member']],
                'membership_id' => $p['membership_id'], 'gym_drop_in_id' => $p['drop_in_id'], 'amount' => $p['amount'], 'currency' => 'DZD',
                'status' => $p['status'], 'payment_method' => $p['payment_method'], 'description' => $p['description'], 'source' => $p['source'],
                'paid_at' => $at, 'refunded_at' => isset($p['refunded_at']) ? Cases::resolve($p['refunded_at'], $this->gym) : null,
            ]);
            $payment->created_at = $at;
            $payment->save();
        }
        // A neighbour gym's payments never show.
        $neighbour = Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        Payment::factory()->create(['gym_id' => $neighbour->gym_id, 'gym_member_id' => $neighbour->id]);

        foreach ($doc['queries'] as $case) {
            $meta = $this->send('GET', '/payments?' . http_build_query($case['params']))->assertOk()->json();
            // meta.sum (the whole filtered list's amount) where the case gives it; the owner may read it.
            $keys = array_key_exists('sum', $case) ? ['current_page', 'last_page', 'total', 'sum'] : ['current_page', 'last_page', 'total'];
            $this->assertSame(
                ['ids' => $case['ids']] + array_intersect_key($case, array_flip($keys)),
                ['ids' => array_column($meta['data'], 'id')] + array_intersect_key($meta['meta'], array_flip($keys)),
                $case['name']
            );
        }

        $all = collect($this->send('GET', '/payments?per_page=100')->assertOk()->json('data'))->keyBy('id');
        foreach ($doc['rows'] as $id => $shown) {
            $row = $all[$id];
            $this->assertSame($shown, ['drop_in_name' => $row['drop_in_name'], 'member' => $row['member'], 'plan_name' => $row['membership']['plan']['name'] ?? null], $id);
        }
    }
}

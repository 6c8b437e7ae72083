<?php

namespace Tests\Feature\Members;

use App\Exceptions\ApiException;
use App\Models\Debt;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Services\Members\MembershipSale;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The shared cases of the members list and of the membership sale (tests/cases/*.json). */
class MemberCasesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    public function test_the_members_list_answers_every_shared_case(): void
    {
        $doc = Cases::read('member-list.json');
        Cases::freeze($doc);
        Cases::load($doc, $this->gym);
        // A neighbour gym's member never shows.
        Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create(['full_name' => 'Amine Other']);

        foreach ($doc['cases'] as $case) {
            $query = array_map(fn ($v) => Cases::resolve($v, $this->gym), $case['query']);
            $answer = $this->getJson("/api/v1/gyms/{$this->gym->id}/members?" . http_build_query($query), $this->bearer());
            $answer->assertOk();
            $this->assertSame($case['expected'], array_column($answer->json('data'), 'member_number'), $case['name']);
            if (isset($case['meta'])) {
                $this->assertSame($case['meta'], $answer->json('meta'), $case['name']);
            } else {
                $this->assertSame(count($case['expected']), $answer->json('meta.total'), $case['name']);
            }
        }

        $rows = collect($this->getJson("/api/v1/gyms/{$this->gym->id}/members", $this->bearer())->json('data'))->keyBy('member_number');
        foreach ($doc['rows'] as $expected) {
            $this->assertSubset(Cases::answer($expected['row'], $this->gym), $rows[$expected['member_number']], '#' . $expected['member_number']);
        }
    }

    public function test_the_membership_sale_answers_every_shared_case(): void
    {
        $doc = Cases::read('membership-sale.json');
        Cases::freeze($doc);
        Cases::load($doc, $this->gym);
        $sale = app(MembershipSale::class);

        foreach ($doc['cases'] as $case) {
            DB::beginTransaction();
            try {
                $counts = [Membership::query()->count(), Payment::query()->count(), Debt::query()->count()];
                $member = Member::query()->findOrFail($case['member']);
                $body = array_map(fn ($v) => Cases::resolve($v, $this->gym), $case['body']);
                try {
                    $made = $sale->sell($this->gym->fresh(), $member, $body, null);
                    $refusal = null;
                } catch (ApiException $e) {
                    $refusal = $e->errorCode();
                    $this->assertSame(422, $e->status(), $case['name']);
                }

                if (isset($case['refusal'])) {
                    $this->assertSame($case['refusal'], $refusal, $case['name']);
                    $this->assertSame($counts, [Membership::query()->count(), Payment::query()->count(), Debt::query()->count()], $case['name'] . ': nothing written');

                    continue;
                }
                $this->assertNull($refusal, $case['name']);
                $expected = $case['expected'];
                $membership = Membership::query()->findOrFail($made['membership']->id);
                $this->assertSubset(Cases::answer($expected['membership'], $this->gym), $membership->toArray(), $case['name'] . ': membership');
                $payments = Payment::query()->where('membership_id', $membership->id)->get();
                if ($expected['payment'] === null) {
                    $this->assertCount(0, $payments, $case['name'] . ': no payment');
                } else {
                    $this->assertCount(1, $payments, $case['name']);
                    $this->assertSubset($expected['payment'], $payments[0]->toArray(), $case['name'] . ': payment');
                    $this->assertSame($member->id, $payments[0]->gym_member_id);
                }
                $debts = Debt::query()->where('gym_member_id', $member->id)->where('created_at', '>=', Carbon::now())->get();
                if ($expected['debt'] === null) {
                    $this->assertCount(0, $debts, $case['name'] . ': no debt');
                } else {
                    $this->assertCount(1, $debts, $case['name']);
                    $linked = $expected['debt']['linked'] ?? null;
                    $this->assertSubset(array_diff_key($expected['debt'], ['linked' => 1]), $debts[0]->toArray(), $case['name'] . ': debt');
                    if ($linked) {
                        $this->assertSame($membership->id, $debts[0]->membership_id, $case['name']);
                    }
                }
            } finally {
                DB::rollBack();
            }
        }
    }

    /** Each expected field (at any depth) has its value in the actual array. */
    private function assertSubset(array $expected, array $actual, string $message): void
    {
        foreach ($expected as $key => $value) {
            $this->assertArrayHasKey($key, $actual, "$message: $key");
            if (is_array($value) && ! array_is_list($value) && is_array($actual[$key])) {
                $this->assertSubset($value, $actual[$key], "$message.$key");
            } else {
                $this->assertSame($value, $actual[$key], "$message: $key");
            }
        }
    }
}

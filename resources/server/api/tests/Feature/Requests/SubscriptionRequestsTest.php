<?php

namespace Tests\Feature\Requests;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Plan;
use App\Models\SubscriptionRequest;
use App\Models\User;
use App\Services\Members\SubscriptionRequests;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\TestCase;

class SubscriptionRequestsTest extends TestCase
{
    use RefreshDatabase;

    private Gym $gym;

    private User $owner;

    private string $token;

    protected function setUp(): void
    {
        parent::setUp();
        $this->seed(RolesAndPermissionsSeeder::class);
        $this->owner = Accounts::user(['name' => 'Karim Desk']);
        $this->gym = Accounts::gym($this->owner, 'owner');
        $this->token = Accounts::token($this->owner);
    }

    private function api(string $method, string $path, array $body = [], array $headers = [])
    {
        return $this->json($method, "/api/v1/gyms/{$this->gym->id}/$path", $body, Accounts::bearer($this->token) + $headers);
    }

    private function request(User $user, array $state = []): SubscriptionRequest
    {
        return SubscriptionRequest::factory()->gym($this->gym)->by($user)->create($state);
    }

    public function test_the_list_shows_one_status_newest_first_and_searches_user_and_plan(): void
    {
        $gold = Plan::factory()->gym($this->gym)->create(['name' => 'Gold 100%', 'price' => 3500, 'duration_days' => 30]);
        $amina = Accounts::user(['name' => 'Amina Bensalah', 'phone' => '0661223344', 'email' => 'amina@mail.test']);
        $yacine = Accounts::user(['name' => 'Yacine', 'phone' => '+213770998877', 'email' => 'y@mail.test']);
        $member = Member::factory()->gym($this->gym)->create(['user_id' => $yacine->id]);
        Membership::factory()->member($member)->days('2020-01-01', '2020-01-31')->create();

        $old = $this->request($amina, ['created_at' => Carbon::now()->subDay(), 'plan_id' => $gold->id, 'message' => 'Morning slot please']);
        $renewal = SubscriptionRequest::factory()->renewing($member)->by($yacine)->create();
        $this->request($amina, ['status' => 'rejected', 'rejection_reason' => 'Full']);
        // Another gym's request never shows.
        $other = Accounts::gym(Accounts::user(), 'owner', 'Other gym');
        SubscriptionRequest::factory()->gym($other)->by($amina)->create();

        $list = $this->api('GET', 'subscription-requests')->assertOk();
        $this->assertSame([$renewal->id, $old->id], array_column($list['data'], 'id'));
        $this->assertSame(['current_page' => 1, 'last_page' => 1, 'per_page' => 20, 'total' => 2], array_intersect_key($list['meta'], array_flip(['current_page', 'last_page', 'per_page', 'total'])));

        [$renewalRow, $newRow] = $list['data'];
        $this->assertSame(['id' => $gold->id, 'name' => 'Gold 100%', 'price' => 3500, 'duration_days' => 30], $newRow['plan']);
        $this->assertNull($newRow['member']);
        $this->assertSame('Morning slot please', $newRow['message']);
        $this->assertSame(['id' => $amina->id, 'name' => 'Amina Bensalah', 'avatar' => null, 'phone' => '0661223344', 'email' => 'amina@mail.test', 'has_id_card' => false], $newRow['user']);
        $this->assertNull($newRow['id_card_path']);
        $this->assertSame($member->id, $renewalRow['member']['id']);
        $this->assertSame($member->member_number, $renewalRow['member']['member_number']);
        $this->assertNull($renewalRow['member']['current_membership']);
        $this->assertSame('2020-01-31', $renewalRow['member']['latest_membership']['end_date']);

        $found = static fn ($answer): array => array_column($answer['data'], 'id');
        $cases = [
            'part of the name, any case' => ['bensal', [$old->id]],
            'the e-mail' => ['y@mail', [$renewal->id]],
            'the phone as stored' => ['0661', [$old->id]],
            'the phone in another form' => ['0770 99 88 77', [$renewal->id]],
            'the plan name, "%" taken as itself' => ['100%', [$old->id]],
            '"%" alone matches no text without one' => ['%', [$old->id]],
            'nothing' => ['zzz', []],
        ];
        foreach ($cases as $name => [$q, $ids]) {
            $this->assertSame($ids, $found($this->api('GET', 'subscription-requests?q=' . urlencode($q))->assertOk()), $name);
        }
        $this->assertSame('Full', $this->api('GET', 'subscription-requests?status=rejected')['data'][0]['rejection_reason']);
        $this->api('GET', 'subscription-requests?status=lost')->assertStatus(422)->assertJsonValidationErrors('status');
    }

    public function test_the_list_pages_by_twenty(): void
    {
        $user = Accounts::user();
        $start = Carbon::parse('2026-01-01 10:00:00');
        $ids = [];
        for ($i = 0; $i < 21; $i++) {
            $ids[] = $this->request($user, ['created_at' => $start->copy()->addMinutes($i)])->id;
        }

        $first = $this->api('GET', 'subscription-requests')->assertOk();
        $this->assertCount(20, $first['data']);
        $this->assertSame(2, $first['meta']['last_page']);
        $this->assertSame(21, $first['meta']['total']);
        $this->assertSame($ids[20], $first['data'][0]['id']);
        // The oldest alone on page 2; a page past the end answers the last one.
        foreach (['2', '9'] as $page) {
            $second = $this->api('GET', "subscription-requests?page=$page")->assertOk();
            $this->assertSame([$ids[0]], array_column($second['data'], 'id'));
            $this->assertSame(2, $second['meta']['current_page']);
        }
    }

    public function test_approving_a_new_members_request_registers_the_user_linked_and_sells_the_membership(): void
    {
        $plan = Plan::factory()->gym($this->gym)->create(['price' => 3000, 'duration_days' => 30]);
        $user = Accounts::user(['name' => 'Nadia Ferhat', 'phone' => '0555 12 34 56']);
        $request = $this->request($user, ['plan_id' => $plan->id]);

        $row = $this->api('POST', "subscription-requests/{$request->id}/approve", [
            'plan_id' => $plan->id, 'start_date' => '2026-03-01', 'price' => 3000, 'amount_paid' => 2000, 'payment_method' => 'baridimob',
        ])->assertOk()->json('data');

        $member = Member::query()->where('gym_id', $this->gym->id)->sole();
        $this->assertSame(['Nadia Ferhat', '+213555123456', $user->id], [$member->full_name, $member->phone, $member->user_id]);
        $membership = Membership::query()->where('gym_member_id', $member->id)->sole();
        $this->assertSame(['2026-03-01', '2026-03-31', $plan->id, $this->owner->id], [$membership->start_date, $membership->end_date, $membership->plan_id, $membership->approved_by]);
        $this->assertDatabaseHas('payments', ['gym_id' => $this->gym->id, 'gym_member_id' => $member->id, 'membership_id' => $membership->id, 'amount' => '2000.00', 'payment_method' => 'baridimob']);
        $this->assertDatabaseHas('debts', ['gym_member_id' => $member->id, 'membership_id' => $membership->id, 'remaining' => '1000.00']);

        $this->assertSame('approved', $row['status']);
        $this->assertSame(['name' => 'Karim Desk'], $row['decided_by']);
        $this->assertNotNull($row['decided_at']);
        $this->assertSame($membership->id, $request->fresh()->membership_id);
    }

    public function test_approving_a_renewal_sells_to_the_member_it_names(): void
    {
        $user = Accounts::user();
        $member = Member::factory()->gym($this->gym)->create(['user_id' => $user->id]);
        $today = Carbon::now('Africa/Algiers')->format('Y-m-d');
        $running = Membership::factory()->member($member)->create();
        $request = SubscriptionRequest::factory()->renewing($member)->by($user)->create();

        $this->api('POST', "subscription-requests/{$request->id}/approve", ['duration_days' => 30, 'price' => 2500])->assertOk();

        $this->assertSame(1, Member::query()->count());
        $new = Membership::query()->where('gym_member_id', $member->id)->whereKeyNot($running->id)->sole();
        // The renewal starts when the running membership ends, as any sale to the member.
        $this->assertSame(Carbon::parse($running->end_date)->addDay()->format('Y-m-d'), $new->start_date);
        $this->assertGreaterThan($today, $new->start_date);
        $this->assertDatabaseHas('payments', ['membership_id' => $new->id, 'amount' => '2500.00']);
    }

    public function test_a_new_members_request_from_a_user_already_member_sells_to_that_member(): void
    {
        $user = Accounts::user();
        $member = Member::factory()->gym($this->gym)->create(['user_id' => $user->id]);
        $request = $this->request($user);

        $this->api('POST', "subscription-requests/{$request->id}/approve", ['duration_days' => 30, 'price' => 1000])->assertOk();

        $this->assertSame(1, Member::query()->count());
        $this->assertSame(1, Membership::query()->where('gym_member_id', $member->id)->count());
    }

    public function test_refused_approvals_leave_the_request_pending_and_write_nothing(): void
    {
        $user = Accounts::user();
        $binned = Member::factory()->gym($this->gym)->binned()->create();
        $cases = [
            'renewal of a member in the bin' => [SubscriptionRequest::factory()->renewing($binned)->by($user)->create(), ['duration_days' => 30], 'request_member_in_bin'],
            'renewal of a member deleted for good' => [$this->request($user, ['gym_member_id' => '0b6c2b1e-8f43-4c55-9d3e-5a8a1e0c7d11']), ['duration_days' => 30], 'request_member_gone'],
            'a sale the sale rules refuse' => [$this->request($user), ['plan_id' => 'no-such-plan', 'duration_days' => 30], 'plan_not_found'],
            'a body the membership rules refuse' => [$this->request($user), ['price' => -5, 'start_date' => '01/03/2026'], 'validation_failed'],
        ];

        foreach ($cases as $name => [$request, $body, $code]) {
            $answer = $this->api('POST', "subscription-requests/{$request->id}/approve", $body)->assertStatus(422);
            $this->assertSame($code, $answer['code'], $name . ': ' . $answer->getContent());
            $this->assertSame('pending', $request->fresh()->status, $name);
        }
        $this->assertSame(1, Member::query()->count(), 'only the binned member: no member was registered');
        $this->assertSame(0, Membership::query()->count());
        $this->assertSame(0, DB::table('payments')->count());
    }

    public function test_a_request_is_approved_once(): void
    {
        $user = Accounts::user();
        $request = $this->request($user);
        $body = ['duration_days' => 30, 'price' => 1500];
        // A repeat of the same write (same key) gets the first answer back.
        $first = $this->api('POST', "subscription-requests/{$request->id}/approve", $body, ['Idempotency-Key' => 'approve-1'])->assertOk();
        $this->api('POST', "subscription-requests/{$request->id}/approve", $body, ['Idempotency-Key' => 'approve-1'])->assertOk()->assertExactJson($first->json());

        // Another approval is refused.
        $this->api('POST', "subscription-requests/{$request->id}/approve", $body)->assertStatus(422)->assertJsonPath('code', 'request_not_pending');

        // Two approvals at the same time: the second read the row while it
        // was still pending, the first changed it meanwhile.
        $raced = $this->request(Accounts::user());
        $stale = SubscriptionRequest::query()->findOrFail($raced->id);
        $this->api('POST', "subscription-requests/{$raced->id}/approve", $body)->assertOk();
        try {
            app(SubscriptionRequests::class)->approve($this->gym, $stale, $body, $this->owner->id);
            $this->fail('the second approval went through');
        } catch (ApiException $e) {
            $this->assertSame('request_not_pending', $e->errorCode());
        }

        $this->assertSame(2, Member::query()->count());
        $this->assertSame(2, Membership::query()->count());
        $this->assertSame(2, DB::table('payments')->count());
    }

    public function test_rejecting_a_pending_request(): void
    {
        $user = Accounts::user();
        $request = $this->request($user);

        $this->api('POST', "subscription-requests/{$request->id}/reject", ['reason' => str_repeat('x', 501)])
            ->assertStatus(422)->assertJsonValidationErrors('reason');
        $row = $this->api('POST', "subscription-requests/{$request->id}/reject", ['reason' => '  No place in the evening group  '])->assertOk()->json('data');

        $this->assertSame(['rejected', 'No place in the evening group', ['name' => 'Karim Desk']], [$row['status'], $row['rejection_reason'], $row['decided_by']]);
        $this->assertNotNull($row['decided_at']);
        // Decided: neither rejected again nor approved.
        $this->api('POST', "subscription-requests/{$request->id}/reject")->assertStatus(422)->assertJsonPath('code', 'request_not_pending');
        $this->api('POST', "subscription-requests/{$request->id}/approve", ['duration_days' => 30])->assertStatus(422)->assertJsonPath('code', 'request_not_pending');
        $this->assertSame(0, Member::query()->count());

        // Without a reason; an approved request cannot be rejected.
        $blank = $this->request($user);
        $this->assertNull($this->api('POST', "subscription-requests/{$blank->id}/reject", ['reason' => '   '])->assertOk()->json('data.rejection_reason'));
        $approved = $this->request($user);
        $this->api('POST', "subscription-requests/{$approved->id}/approve", ['duration_days' => 30])->assertOk();
        $this->api('POST', "subscription-requests/{$approved->id}/reject", ['reason' => 'Oops'])->assertStatus(422)->assertJsonPath('code', 'request_not_pending');
        $this->assertSame(['approved', null], [$approved->fresh()->status, $approved->fresh()->rejection_reason]);
    }

    public function test_another_gyms_request_is_not_found_and_trainers_are_refused(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $other = Accounts::gym(Accounts::user(), 'owner', 'Other gym');
        $foreign = SubscriptionRequest::factory()->gym($other)->by(Accounts::user())->create();
        foreach (['approve' => ['duration_days' => 30], 'reject' => []] as $action => $body) {
            $this->api('POST', "subscription-requests/{$foreign->id}/$action", $body)->assertNotFound();
        }
        $this->assertSame('pending', $foreign->fresh()->status);

        $mine = $this->request(Accounts::user());
        $calls = [
            ['GET', 'subscription-requests', []],
            ['POST', "subscription-requests/{$mine->id}/approve", ['duration_days' => 30]],
            ['POST', "subscription-requests/{$mine->id}/reject", []],
            ['GET', "subscription-requests/{$mine->id}/id-card", []],
        ];
        foreach ($calls as [$method, $path, $body]) {
            $this->json($method, "/api/v1/gyms/{$this->gym->id}/$path", $body, Accounts::bearer($tokens['trainer']))->assertForbidden();
        }
        $this->assertSame('pending', $mine->fresh()->status);
        $this->json('GET', "/api/v1/gyms/{$this->gym->id}/subscription-requests", [], Accounts::bearer($tokens['receptionist']))->assertOk();
    }
}

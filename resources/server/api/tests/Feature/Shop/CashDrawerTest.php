<?php

namespace Tests\Feature\Shop;

use App\Models\CashSession;
use App\Models\Payment;
use App\Models\Product;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;
use Tests\Support\Accounts;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

/**
 * The cash drawer: one open session per gym, what it should hold over its
 * period, its closing with the difference, and the past closings.
 */
class CashDrawerTest extends TestCase
{
    use RefreshDatabase;
    use OwnsGymWithMember;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember();
    }

    private function cashPayment(string $paidAt, int|float $amount, string $source, array $more = []): Payment
    {
        return Payment::factory()->create(['gym_id' => $this->gym->id, 'amount' => $amount, 'source' => $source, 'payment_method' => 'cash', 'paid_at' => $paidAt] + $more);
    }

    public function test_the_drawer_should_hold_the_float_and_the_cash_taken_less_the_cash_given_back(): void
    {
        Carbon::setTestNow('2026-03-15 08:00:00');
        $this->send('POST', '/shop/cash/open', ['opening_float' => 1000])->assertCreated()
            ->assertJsonPath('data.figures', ['expected' => 1000, 'by_source' => [], 'given_back' => 0]);

        Carbon::setTestNow('2026-03-15 09:30:00');
        $whey = Product::factory()->gym($this->gym)->create(['price' => 3000]);
        $this->send('POST', '/shop/orders', ['items' => [['product_id' => $whey->id, 'quantity' => 1]], 'payment_method' => 'cash'])->assertCreated();
        $this->send('POST', '/shop/orders', ['items' => [['product_id' => $whey->id, 'quantity' => 2]], 'payment_method' => 'card'])->assertCreated();
        // A membership sold in cash counts under its own source.
        $this->send('POST', "/members/{$this->member->id}/memberships", ['duration_days' => 30, 'price' => 2500, 'payment_method' => 'cash'])->assertOk();
        $this->cashPayment('2026-03-15 09:40:00', 400, 'drop_in');
        // Paid during the session and refunded during it: taken, then given back.
        $this->cashPayment('2026-03-15 09:45:00', 400, 'drop_in', ['status' => 'refunded', 'refunded_at' => '2026-03-15 09:50:00']);
        // Paid yesterday, refunded today from this drawer.
        $this->cashPayment('2026-03-14 18:00:00', 150.5, 'other', ['status' => 'refunded', 'refunded_at' => '2026-03-15 10:00:00']);
        // Before the opening, and a refund of a card payment: not this drawer's.
        $this->cashPayment('2026-03-15 07:59:59', 9999, 'shop');
        Payment::factory()->create(['gym_id' => $this->gym->id, 'amount' => 700, 'source' => 'other', 'payment_method' => 'card', 'paid_at' => '2026-03-15 09:00:00', 'status' => 'refunded', 'refunded_at' => '2026-03-15 09:55:00']);
        // Another gym's cash.
        $elsewhere = Accounts::gym(Accounts::user(), 'owner', 'Other gym');
        Payment::factory()->create(['gym_id' => $elsewhere->id, 'amount' => 5000, 'source' => 'shop', 'payment_method' => 'cash', 'paid_at' => '2026-03-15 09:00:00']);

        Carbon::setTestNow('2026-03-15 11:00:00');
        $this->send('GET', '/shop/cash')->assertOk()->assertJsonPath('data.figures', [
            'expected' => 1000 + 2500 + 800 + 3000 - 400 - 150.5,
            'by_source' => [
                ['source' => 'membership', 'count' => 1, 'amount' => 2500],
                ['source' => 'drop_in', 'count' => 2, 'amount' => 800],
                ['source' => 'shop', 'count' => 1, 'amount' => 3000],
            ],
            'given_back' => 550.5,
        ]);
    }

    public function test_closing_keeps_the_count_and_the_difference_and_frees_the_drawer(): void
    {
        Carbon::setTestNow('2026-03-15 08:00:00');
        $this->send('GET', '/shop/cash')->assertOk()->assertExactJson(['data' => null]);
        $this->send('POST', '/shop/cash/open', [])->assertCreated()->assertJsonPath('data.opening_float', 0);
        $this->send('POST', '/shop/cash/close', ['counted_cash' => 0])->assertOk();

        $opened = $this->send('POST', '/shop/cash/open', ['opening_float' => 2000])->assertCreated()->json('data');
        $this->assertSame(['2026-03-15T08:00:00Z', 2000, null, null], [$opened['opened_at'], $opened['opening_float'], $opened['closed_at'], $opened['expected_cash']]);
        $this->cashPayment('2026-03-15 10:00:00', 1500, 'shop');

        Carbon::setTestNow('2026-03-15 19:00:00');
        // After the closing: part of no session's period so far.
        $this->cashPayment('2026-03-15 19:00:01', 800, 'shop');
        $closed = $this->send('POST', '/shop/cash/close', ['counted_cash' => 3350, 'note' => '  Two notes torn  '])->assertOk()->json('data');

        $this->assertSame($opened['id'], $closed['id']);
        $this->assertSame(['2026-03-15T19:00:00Z', 3500, 3350, -150, 'Two notes torn'], [$closed['closed_at'], $closed['expected_cash'], $closed['counted_cash'], $closed['difference'], $closed['note']]);
        $this->assertSame($opened['opened_by'], $closed['closed_by']);
        $this->assertNotNull($closed['closed_by']['name']);
        $this->assertSame(['expected' => 3500, 'by_source' => [['source' => 'shop', 'count' => 1, 'amount' => 1500]], 'given_back' => 0], $closed['figures']);
        $this->assertNull(CashSession::query()->findOrFail($closed['id'])->open_gym_id);

        $this->send('GET', '/shop/cash')->assertOk()->assertExactJson(['data' => null]);
        $this->send('POST', '/shop/cash/close', ['counted_cash' => 100])->assertStatus(409)->assertJsonPath('code', 'cash_not_open');
        $this->send('POST', '/shop/cash/close', [])->assertStatus(422)->assertJsonValidationErrors('counted_cash');
        $this->send('POST', '/shop/cash/open', ['opening_float' => -1])->assertStatus(422)->assertJsonValidationErrors('opening_float');
    }

    /** @return array<string, array{string, list<string>}> what takes 100 in cash, and the instants of the sale, the closing and the reopening */
    public static function closedAndOpenedAgainWithinASecond(): array
    {
        $apart = ['2026-03-15 12:00:00.200', '2026-03-15 12:00:00.500', '2026-03-15 12:00:00.800'];
        $frozen = array_fill(0, 3, '2026-03-15 12:00:00.500');

        return [
            'shop sale, milliseconds apart' => ['shop', $apart],
            'shop sale, all at one instant' => ['shop', $frozen],
            'membership, milliseconds apart' => ['membership', $apart],
            'membership, all at one instant' => ['membership', $frozen],
        ];
    }

    /**
     * @dataProvider closedAndOpenedAgainWithinASecond
     * @param list<string> $at
     */
    public function test_a_payment_counts_in_one_session_when_the_drawer_is_closed_and_opened_again_within_a_second(string $sale, array $at): void
    {
        Carbon::setTestNow('2026-03-15 08:00:00');
        $first = $this->send('POST', '/shop/cash/open', ['opening_float' => 0])->assertCreated()->json('data.id');

        Carbon::setTestNow($at[0]);
        if ($sale === 'shop') {
            $bar = Product::factory()->gym($this->gym)->create(['price' => 100]);
            $this->send('POST', '/shop/orders', ['items' => [['product_id' => $bar->id, 'quantity' => 1]], 'payment_method' => 'cash'])->assertCreated();
        } else {
            $this->send('POST', "/members/{$this->member->id}/memberships", ['duration_days' => 30, 'price' => 100, 'payment_method' => 'cash'])->assertOk();
        }

        Carbon::setTestNow($at[1]);
        $closed = $this->send('POST', '/shop/cash/close', ['counted_cash' => 100])->assertOk()->json('data');
        $this->assertSame([100, 0, 100], [$closed['expected_cash'], $closed['difference'], $closed['figures']['expected']]);

        Carbon::setTestNow($at[2]);
        $reopened = $this->send('POST', '/shop/cash/open', ['opening_float' => 0])->assertCreated()->json('data');
        $this->assertNotSame($first, $reopened['id']);
        $this->assertSame(['expected' => 0, 'by_source' => [], 'given_back' => 0], $reopened['figures']);

        Carbon::setTestNow('2026-03-15 12:00:01');
        $this->send('GET', '/shop/cash')->assertOk()->assertJsonPath('data.figures.expected', 0);
        // The answers keep their instants to the second.
        $this->assertSame('2026-03-15T12:00:00Z', $reopened['opened_at']);
    }

    public function test_cash_given_back_within_the_second_of_a_reopening_counts_in_the_session_it_happened_in(): void
    {
        Carbon::setTestNow('2026-03-15 08:00:00');
        $this->send('POST', '/shop/cash/open', ['opening_float' => 500])->assertCreated();
        $this->cashPayment('2026-03-15 09:00:00', 300, 'drop_in', ['status' => 'refunded', 'refunded_at' => '2026-03-15 12:00:00.100']);
        $this->cashPayment('2026-03-15 09:00:00', 200, 'drop_in', ['status' => 'refunded', 'refunded_at' => '2026-03-15 12:00:00.700']);

        Carbon::setTestNow('2026-03-15 12:00:00.400');
        // Taken 500 at 9:00, 300 back before the closing.
        $this->send('POST', '/shop/cash/close', ['counted_cash' => 700])->assertOk()->assertJsonPath('data.expected_cash', 700);
        Carbon::setTestNow('2026-03-15 12:00:00.600');
        $this->send('POST', '/shop/cash/open', ['opening_float' => 1000])->assertCreated();

        Carbon::setTestNow('2026-03-15 12:00:00.900');
        $this->send('GET', '/shop/cash')->assertOk()->assertJsonPath('data.figures', ['expected' => 800, 'by_source' => [], 'given_back' => 200]);
    }

    public function test_a_gym_has_one_open_drawer_even_when_two_desks_open_it_at_once(): void
    {
        $first = $this->send('POST', '/shop/cash/open', ['opening_float' => 500])->assertCreated()->json('data.id');
        $this->send('POST', '/shop/cash/open', ['opening_float' => 800])->assertStatus(409)->assertJsonPath('code', 'cash_already_open');
        $this->send('POST', '/shop/cash/close', ['counted_cash' => 500])->assertOk();

        // Another desk's opening lands between this one's check for an open drawer and its insert.
        $raced = false;
        DB::listen(function ($query) use (&$raced): void {
            if (! $raced && str_starts_with($query->sql, 'select') && str_contains($query->sql, 'cash_sessions')) {
                $raced = true;
                DB::table('cash_sessions')->insert(['id' => (string) Str::uuid(), 'gym_id' => $this->gym->id, 'open_gym_id' => $this->gym->id,
                    'opened_at' => Carbon::now(), 'opening_float' => '300.00', 'created_at' => Carbon::now(), 'updated_at' => Carbon::now()]);
            }
        });
        $this->send('POST', '/shop/cash/open', ['opening_float' => 800])->assertStatus(409)->assertJsonPath('code', 'cash_already_open');
        $this->assertTrue($raced);

        $this->assertSame(1, CashSession::query()->whereNotNull('open_gym_id')->count());
        $this->send('GET', '/shop/cash')->assertOk()->assertJsonPath('data.opening_float', 300);
        // Another gym opens its own drawer.
        $other = Accounts::user();
        $otherGym = Accounts::gym($other, 'owner', 'Other gym');
        $this->json('POST', "/api/v1/gyms/{$otherGym->id}/shop/cash/open", [], Accounts::bearer(Accounts::token($other)))->assertCreated();
        $this->assertNotSame($first, CashSession::query()->where('open_gym_id', $otherGym->id)->value('id'));
    }

    public function test_past_closings_are_listed_newest_first_for_shop_managers_only(): void
    {
        $users = [Accounts::user(['name' => 'Sara']), Accounts::user(['name' => 'Yacine'])];
        for ($day = 1; $day <= 21; $day++) {
            $opened = Carbon::parse('2026-02-01 08:00:00')->addDays($day);
            CashSession::query()->create([
                'gym_id' => $this->gym->id, 'opened_at' => $opened, 'opened_by' => $users[0]->id, 'opening_float' => 1000,
                'closed_at' => $opened->copy()->addHours(11), 'closed_by' => $day === 21 ? $users[1]->id : null,
                'expected_cash' => 5000, 'counted_cash' => 4850, 'difference' => -150, 'note' => "Day $day",
            ]);
        }
        // The open one is not a past closing.
        $this->send('POST', '/shop/cash/open', [])->assertCreated();

        $page = $this->send('GET', '/shop/cash/sessions')->assertOk();
        $this->assertSame([1, 2, 20, 21], [$page->json('meta.current_page'), $page->json('meta.last_page'), $page->json('meta.per_page'), $page->json('meta.total')]);
        $newest = $page->json('data.0');
        $this->assertSame(
            ['Day 21', ['name' => 'Sara'], ['name' => 'Yacine'], '2026-02-22T19:00:00Z', 1000, 5000, 4850, -150, null],
            [$newest['note'], $newest['opened_by'], $newest['closed_by'], $newest['closed_at'], $newest['opening_float'], $newest['expected_cash'], $newest['counted_cash'], $newest['difference'], $newest['figures']]
        );
        $this->assertNull($page->json('data.1.closed_by'));
        $this->assertSame(['Day 1'], array_column($this->send('GET', '/shop/cash/sessions?page=2')->assertOk()->json('data'), 'note'));

        $receptionist = ['Authorization' => 'Bearer ' . Accounts::staffTokens($this->gym)['receptionist']];
        $this->json('GET', "/api/v1/gyms/{$this->gym->id}/shop/cash/sessions", [], $receptionist)->assertForbidden();
        // The drawer itself is the receptionist's too.
        $this->json('GET', "/api/v1/gyms/{$this->gym->id}/shop/cash", [], $receptionist)->assertOk()->assertJsonPath('data.opening_float', 0);
    }
}

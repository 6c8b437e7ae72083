<?php

namespace Tests\Feature\Reports;

use App\Models\Membership;
use App\Models\Payment;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;
use Tests\Support\Accounts;
use Tests\TestCase;

/** GET /payments: the list's total, who sees it, and its query. (Its filters: PaymentListCasesTest.) */
class PaymentListTest extends TestCase
{
    use GymOfFigures;
    use RefreshDatabase;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymOfFigures();
    }

    public function test_the_sum_covers_the_whole_filtered_list_not_the_page(): void
    {
        // 2500 succeeded payments of 1.25 in March, beside the fixture's.
        $rows = [];
        $at = self::local('2026-03-05 12:00');
        for ($i = 0; $i < 2500; $i++) {
            $rows[] = ['id' => Str::uuid()->toString(), 'gym_id' => $this->gym->id, 'amount' => '1.25', 'currency' => 'DZD', 'status' => Payment::SUCCEEDED,
                'payment_method' => 'cash', 'source' => 'other', 'paid_at' => $at, 'created_at' => $at, 'updated_at' => $at];
        }
        foreach (array_chunk($rows, 250) as $chunk) {
            DB::table('payments')->insert($chunk);
        }

        $page = $this->send('GET', '/payments?start_date=2026-03-01&end_date=2026-03-31 23:59:59&status=succeeded&per_page=100')->assertOk()->json();
        $this->assertCount(100, $page['data']);
        $this->assertSame(['last_page' => 26, 'total' => 2504, 'sum' => 3125 + 5500.5], array_intersect_key($page['meta'], array_flip(['last_page', 'total', 'sum'])));

        // Every filter narrows the sum: refunded ones alone, a source alone.
        $this->assertSame(2000, $this->send('GET', '/payments?status=refunded')->json('meta.sum'));
        $this->assertSame(3125 + 100, $this->send('GET', '/payments?source=other')->json('meta.sum'));
        $this->assertSame(0, $this->send('GET', '/payments?start_date=2025-01-01&end_date=2025-01-31')->json('meta.sum'));
    }

    public function test_the_sum_is_only_for_those_who_see_the_reports(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $meta = $this->getJson("/api/v1/gyms/{$this->gym->id}/payments", Accounts::bearer($tokens['receptionist']))->assertOk()->json('meta');
        $this->assertSame(6, $meta['total']);
        $this->assertArrayNotHasKey('sum', $meta);
        $this->assertSame(7600.5, $this->send('GET', '/payments')->json('meta.sum'));

        $this->getJson("/api/v1/gyms/{$this->gym->id}/payments", Accounts::bearer($tokens['trainer']))->assertStatus(403);
    }

    public function test_a_payment_shows_its_member_membership_plan_and_recorder(): void
    {
        $clerk = Accounts::user(['name' => 'Nadia Desk']);
        $membership = Membership::query()->where('gym_member_id', $this->members['Amine']->id)->firstOrFail();
        $payment = $this->pay('membership', 3000, '2026-03-15 11:00', 'Amine', 'cash', ['membership_id' => $membership->id, 'recorded_by' => $clerk->id, 'description' => 'Membership']);

        $row = $this->send('GET', '/payments')->assertOk()->json('data.0');
        $this->assertSame([
            'id' => $payment->id, 'paid_at' => '2026-03-15T10:00:00Z', 'amount' => 3000, 'currency' => 'DZD', 'status' => 'succeeded',
            'payment_method' => 'cash', 'source' => 'membership', 'description' => 'Membership', 'drop_in_name' => null,
            'member' => ['id' => $this->members['Amine']->id, 'full_name' => 'Amine'],
            'membership' => ['id' => $membership->id, 'plan_id' => $this->plans['Monthly']->id, 'plan' => ['name' => 'Monthly']],
            'recorded_by' => ['name' => 'Nadia Desk'],
        ], array_intersect_key($row, array_flip(['id', 'paid_at', 'amount', 'currency', 'status', 'payment_method', 'source', 'description', 'drop_in_name', 'member', 'membership', 'recorded_by'])));
    }

    /** @return array<string, array{string, string}> */
    public static function badQueries(): array
    {
        return [
            'an unreadable start' => ['start_date=15/03/2026', 'start_date'],
            'an end before the start' => ['start_date=2026-03-10&end_date=2026-03-09 23:59:59', 'end_date'],
            'an unknown source' => ['source=bar', 'source'],
            'an unknown status' => ['status=pending', 'status'],
        ];
    }

    /** @dataProvider badQueries */
    public function test_a_bad_filter_is_refused_on_its_field(string $query, string $field): void
    {
        $this->send('GET', "/payments?$query")->assertStatus(422)->assertJsonValidationErrors([$field]);
    }

    public function test_a_page_reads_the_same_two_queries_whatever_its_size(): void
    {
        $queries = function (): int {
            DB::flushQueryLog();
            DB::enableQueryLog();
            $this->send('GET', '/payments?per_page=100')->assertOk();
            $log = DB::getQueryLog();
            DB::disableQueryLog();

            return count(array_filter(array_column($log, 'query'), static fn (string $q): bool => str_contains($q, '"payments"')));
        };
        $this->assertSame(2, $queries());
        foreach (range(1, 20) as $i) {
            $this->pay('membership', 10, '2026-03-15 08:00', 'Sara', 'card', ['recorded_by' => Accounts::user()->id]);
        }
        $this->assertSame(2, $queries());
    }
}

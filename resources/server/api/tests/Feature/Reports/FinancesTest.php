<?php

namespace Tests\Feature\Reports;

use App\Models\Member;
use App\Models\Membership;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\TestCase;

/** GET /finances and /finances/subscriptions on one gym of known figures. */
class FinancesTest extends TestCase
{
    use GymOfFigures;
    use RefreshDatabase;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymOfFigures();
    }

    public function test_the_summary_of_a_period_of_gym_local_days(): void
    {
        $data = $this->send('GET', '/finances?start_date=2026-03-01&end_date=2026-03-15')->assertOk()->json('data');

        $chart = array_fill_keys(array_map(static fn (int $d): string => sprintf('2026-03-%02d', $d), range(1, 15)), 0);
        $chart = array_merge($chart, ['2026-03-01' => 1200, '2026-03-02' => 3000, '2026-03-10' => 500, '2026-03-15' => 800.5]);
        $this->assertSame([
            'money_in' => 5500.5,
            'payments_count' => 4,
            'by_source' => [
                ['source' => 'membership', 'amount' => 3000, 'count' => 1],
                ['source' => 'debt', 'amount' => 500, 'count' => 1],
                ['source' => 'drop_in', 'amount' => 800.5, 'count' => 1],
                ['source' => 'shop', 'amount' => 1200, 'count' => 1],
            ],
            'by_method' => [
                ['method' => 'cash', 'amount' => 4700, 'count' => 3],
                ['method' => 'card', 'amount' => 800.5, 'count' => 1],
            ],
            'refunded' => 2300,
            'refunds_count' => 2,
            'debts' => ['outstanding' => 1250, 'debtors' => 1],
            'subscriptions' => [
                'sold' => 4,
                'value' => 16500,
                'canceled' => 1,
                'active' => 5,
                'expiring' => 3,
                'by_plan' => [
                    ['plan_id' => $this->plans['Monthly']->id, 'name' => 'Monthly', 'count' => 2, 'amount' => 6000],
                    ['plan_id' => $this->plans['Quarterly']->id, 'name' => 'Quarterly', 'count' => 1, 'amount' => 8000],
                    ['plan_id' => null, 'name' => null, 'count' => 1, 'amount' => 2500],
                ],
            ],
            'chart' => array_map(static fn (string $day, int|float $amount): array => ['period' => $day, 'amount' => $amount], array_keys($chart), $chart),
        ], $data);
    }

    public function test_a_period_longer_than_62_days_is_charted_by_month_and_a_deleted_plan_keeps_its_name(): void
    {
        $this->plans['Quarterly']->delete();
        $data = $this->send('GET', '/finances?start_date=2025-12-20&end_date=2026-03-15')->assertOk()->json('data');

        $this->assertSame([
            ['period' => '2025-12', 'amount' => 0],
            ['period' => '2026-01', 'amount' => 0],
            ['period' => '2026-02', 'amount' => 100],
            ['period' => '2026-03', 'amount' => 5500.5],
        ], $data['chart']);
        $this->assertSame(5600.5, $data['money_in']);
        $this->assertContains(['plan_id' => $this->plans['Quarterly']->id, 'name' => 'Quarterly', 'count' => 2, 'amount' => 16000], $data['subscriptions']['by_plan']);

        // 62 days still go day by day.
        $this->assertCount(62, $this->send('GET', '/finances?start_date=2026-01-13&end_date=2026-03-15')->assertOk()->json('data.chart'));
    }

    public function test_a_period_charted_by_month_adds_up_the_same_sources_and_methods_as_one_charted_by_day(): void
    {
        $expected = [
            'money_in' => 5600.5,
            'payments_count' => 5,
            'by_source' => [
                ['source' => 'membership', 'amount' => 3000, 'count' => 1],
                ['source' => 'debt', 'amount' => 500, 'count' => 1],
                ['source' => 'drop_in', 'amount' => 800.5, 'count' => 1],
                ['source' => 'shop', 'amount' => 1200, 'count' => 1],
                ['source' => 'other', 'amount' => 100, 'count' => 1],
            ],
            'by_method' => [
                ['method' => 'cash', 'amount' => 4700, 'count' => 3],
                ['method' => 'card', 'amount' => 800.5, 'count' => 1],
                ['method' => null, 'amount' => 100, 'count' => 1],
            ],
        ];
        // The same payments: 63 days charted by month, then 62 charted by day.
        foreach (['start_date=2026-01-12&end_date=2026-03-15', 'start_date=2026-01-13&end_date=2026-03-15'] as $period) {
            $data = $this->send('GET', "/finances?$period")->assertOk()->json('data');
            $this->assertSame($expected, array_intersect_key($data, $expected), $period);
        }
    }

    public function test_an_empty_period_answers_zeros_with_today_s_debts_and_memberships(): void
    {
        $data = $this->send('GET', '/finances?start_date=2025-01-01&end_date=2025-01-02')->assertOk()->json('data');

        $this->assertSame([0, 0, [], [], 0, 0], [$data['money_in'], $data['payments_count'], $data['by_source'], $data['by_method'], $data['refunded'], $data['refunds_count']]);
        $this->assertSame(['outstanding' => 1250, 'debtors' => 1], $data['debts']);
        $this->assertSame(['sold' => 0, 'value' => 0, 'canceled' => 0, 'active' => 5, 'expiring' => 3, 'by_plan' => []], $data['subscriptions']);
        $this->assertSame([['period' => '2025-01-01', 'amount' => 0], ['period' => '2025-01-02', 'amount' => 0]], $data['chart']);
    }

    /** @return array<string, array{string, string}> a query and the field it is refused on */
    public static function badPeriods(): array
    {
        return [
            'no start' => ['end_date=2026-03-15', 'start_date'],
            'no end' => ['start_date=2026-03-01', 'end_date'],
            'not a date' => ['start_date=2026-02-30&end_date=2026-03-15', 'start_date'],
            'unreadable' => ['start_date=01/03/2026&end_date=2026-03-15', 'start_date'],
            'start after end' => ['start_date=2026-03-16&end_date=2026-03-15', 'end_date'],
            'two years and more' => ['start_date=2024-03-15&end_date=2026-03-15', 'end_date'],
        ];
    }

    /** @dataProvider badPeriods */
    public function test_an_invalid_period_is_refused_on_its_field(string $query, string $field): void
    {
        foreach (['/finances', '/finances/subscriptions'] as $path) {
            $this->send('GET', "$path?$query")->assertStatus(422)->assertJsonPath('code', 'validation_failed')
                ->assertJsonValidationErrors([$field]);
        }
    }

    public function test_two_years_less_a_day_is_a_period(): void
    {
        $this->send('GET', '/finances?start_date=2024-03-16&end_date=2026-03-15')->assertOk()->assertJsonCount(25, 'data.chart');
    }

    public function test_the_subscriptions_sold_newest_first_a_page_at_a_time(): void
    {
        $seller = Accounts::user(['name' => 'Nadia Desk']);
        DB::table('memberships')->where('gym_member_id', $this->members['Emna']->id)->where('price', 8000)->update(['approved_by' => $seller->id]);

        $first = $this->send('GET', '/finances/subscriptions?start_date=2026-03-01&end_date=2026-03-15&per_page=3')->assertOk()->json();
        $this->assertSame(['Emna', 'Dalia', 'Sara'], array_column(array_column($first['data'], 'member'), 'full_name'));
        $this->assertSame(['current_page' => 1, 'last_page' => 2, 'total' => 4], array_intersect_key($first['meta'], array_flip(['current_page', 'last_page', 'total'])));
        $this->assertSame([
            'member' => ['id' => $this->members['Emna']->id, 'full_name' => 'Emna'],
            'plan_name' => 'Quarterly', 'group_name' => null, 'status' => 'active', 'end_date' => '2026-06-12',
            'sold_by' => 'Nadia Desk', 'amount_paid' => 5000, 'price' => 8000,
        ], array_intersect_key($first['data'][0], array_flip(['member', 'plan_name', 'group_name', 'status', 'end_date', 'sold_by', 'amount_paid', 'price'])));
        $this->assertSame('2026-03-14T23:30:00Z', $first['data'][0]['created_at']);
        $this->assertSame([null, Membership::CANCELED], [$first['data'][1]['plan_name'], $first['data'][2]['status']]);

        $second = $this->send('GET', '/finances/subscriptions?start_date=2026-03-01&end_date=2026-03-15&per_page=3&page=2')->assertOk()->json();
        $this->assertSame(['Amine'], array_column(array_column($second['data'], 'member'), 'full_name'));
    }

    public function test_the_subscriptions_page_reads_the_same_few_queries_whatever_it_holds(): void
    {
        $queries = function (): int {
            DB::flushQueryLog();
            DB::enableQueryLog();
            $this->send('GET', '/finances/subscriptions?start_date=2026-01-01&end_date=2026-03-15&per_page=100')->assertOk();
            $log = DB::getQueryLog();
            DB::disableQueryLog();

            // The report's own queries (the sign-in's are not its own).
            return count(array_filter(array_column($log, 'query'), static fn (string $q): bool => str_contains($q, '"memberships"')));
        };
        $this->assertSame(2, $queries());
        foreach (range(1, 30) as $i) {
            $this->members["Extra $i"] = Member::factory()->gym($this->gym)->create();
            Membership::factory()->member($this->members["Extra $i"])->create(['plan_id' => $this->plans['Monthly']->id]);
        }
        $this->assertSame(2, $queries());
    }

    public function test_finances_need_the_reports_ability(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $url = "/api/v1/gyms/{$this->gym->id}/finances?start_date=2026-03-01&end_date=2026-03-15";
        $this->getJson($url, Accounts::bearer($tokens['manager']))->assertStatus(403);
        $this->getJson($url, Accounts::bearer($tokens['receptionist']))->assertStatus(403);
        $this->getJson($url, Accounts::bearer($tokens['another gym\'s owner']))->assertStatus(404);
    }
}

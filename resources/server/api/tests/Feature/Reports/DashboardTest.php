<?php

namespace Tests\Feature\Reports;

use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\Accounts;
use Tests\TestCase;

/** GET /dashboard and /dashboard/revenue-chart on one gym of known figures. */
class DashboardTest extends TestCase
{
    use GymOfFigures;
    use RefreshDatabase;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymOfFigures();
    }

    public function test_the_owner_sees_every_figure_of_the_gym_s_today(): void
    {
        $this->send('GET', '/dashboard')->assertOk()->assertExactJson(['data' => ['statistics' => [
            'active_members' => 4,
            'total_members' => 5,
            'checkins_today' => 2,
            'pending_requests' => 2,
            'monthly_revenue' => 5500.5,
            'expiring_memberships' => 2,
        ]]]);
    }

    /** @return array<string, array{string, array<string, mixed>}> */
    public static function roles(): array
    {
        return [
            'a manager: no member totals nor revenue' => ['manager', ['active_members' => null, 'total_members' => null, 'checkins_today' => 2, 'pending_requests' => 2, 'monthly_revenue' => null, 'expiring_memberships' => 2]],
            'a receptionist: the same' => ['receptionist', ['active_members' => null, 'total_members' => null, 'checkins_today' => 2, 'pending_requests' => 2, 'monthly_revenue' => null, 'expiring_memberships' => 2]],
            'a trainer: no requests either' => ['trainer', ['active_members' => null, 'total_members' => null, 'checkins_today' => 2, 'pending_requests' => null, 'monthly_revenue' => null, 'expiring_memberships' => 2]],
        ];
    }

    /** @dataProvider roles */
    public function test_figures_are_hidden_by_ability(string $role, array $expected): void
    {
        $token = Accounts::staffTokens($this->gym)[$role];
        $this->getJson("/api/v1/gyms/{$this->gym->id}/dashboard", Accounts::bearer($token))
            ->assertOk()->assertExactJson(['data' => ['statistics' => $expected]]);
    }

    public function test_the_month_s_revenue_starts_at_the_gym_s_midnight_on_the_first(): void
    {
        // 1 April 00:30 in Algiers is still 31 March in UTC: a new month with nothing yet.
        Carbon::setTestNow(self::local('2026-04-01 00:30'));
        $this->pay('membership', 700, '2026-04-01 00:20', 'Amine');
        $this->assertSame(700, $this->send('GET', '/dashboard')->assertOk()->json('data.statistics.monthly_revenue'));
    }

    public function test_the_revenue_chart_gives_the_last_months_zero_months_included(): void
    {
        $this->send('GET', '/dashboard/revenue-chart?months=3')->assertOk()->assertExactJson(['data' => ['chart_data' => [
            ['month' => '2026-01', 'revenue' => 0],
            ['month' => '2026-02', 'revenue' => 100],
            ['month' => '2026-03', 'revenue' => 5500.5],
        ]]]);

        $six = $this->send('GET', '/dashboard/revenue-chart')->assertOk()->json('data.chart_data');
        $this->assertSame(['2025-10', '2025-11', '2025-12', '2026-01', '2026-02', '2026-03'], array_column($six, 'month'));
        $this->assertCount(24, $this->send('GET', '/dashboard/revenue-chart?months=24')->assertOk()->json('data.chart_data'));
        $this->assertSame('2024-04', $this->send('GET', '/dashboard/revenue-chart?months=24')->json('data.chart_data.0.month'));
        foreach (['0', '25', 'six'] as $months) {
            $this->send('GET', "/dashboard/revenue-chart?months=$months")->assertStatus(422)->assertJsonValidationErrors(['months']);
        }
    }

    public function test_the_revenue_chart_needs_the_reports_ability(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $this->getJson("/api/v1/gyms/{$this->gym->id}/dashboard/revenue-chart", Accounts::bearer($tokens['manager']))->assertStatus(403);
    }
}

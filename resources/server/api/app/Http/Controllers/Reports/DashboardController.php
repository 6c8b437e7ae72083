<?php

namespace App\Http\Controllers\Reports;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Reports\RevenueChartRequest;
use App\Services\Reports\Dashboard;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * - GET /dashboard: the day's figures (App\Services\Reports\Dashboard). The
 *   member totals and the month's revenue answer only to those who may see
 *   the reports, the pending requests only to those who decide them: null
 *   for the others.
 * - GET /dashboard/revenue-chart?months=N: the money received in each of
 *   the last N gym-local months, this one included (6 by default).
 */
class DashboardController
{
    public function show(Request $request, Dashboard $dashboard): JsonResponse
    {
        $hidden = [];
        if (! GymAccess::can($request, 'view_reports')) {
            $hidden = ['active_members', 'total_members', 'monthly_revenue'];
        }
        if (! GymAccess::can($request, 'approve_requests')) {
            $hidden[] = 'pending_requests';
        }
        $shown = array_values(array_diff(Dashboard::FIGURES, $hidden));

        return response()->json(['data' => ['statistics' => $dashboard->statistics(GymAccess::gym($request), $shown)]]);
    }

    public function revenueChart(RevenueChartRequest $request, Dashboard $dashboard): JsonResponse
    {
        $months = (int) ($request->validated()['months'] ?? 6);

        return response()->json(['data' => ['chart_data' => $dashboard->revenueChart(GymAccess::gym($request), $months)]]);
    }
}

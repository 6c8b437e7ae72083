<?php

namespace App\Http\Controllers\Reports;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Reports\ReportPeriodRequest;
use App\Http\Requests\Reports\SoldSubscriptionsRequest;
use App\Services\Reports\Finances;
use App\Services\Reports\SoldSubscriptions;
use Illuminate\Http\JsonResponse;

/**
 * The gym's finances over a period of gym-local days (start_date, end_date):
 * - GET /finances: the summary (App\Services\Reports\Finances);
 * - GET /finances/subscriptions: the memberships sold in it, a page at a time.
 */
class FinancesController
{
    public function show(ReportPeriodRequest $request, Finances $finances): JsonResponse
    {
        [$start, $end] = $request->period();

        return response()->json(['data' => $finances->summary(GymAccess::gym($request), $start, $end)]);
    }

    public function subscriptions(SoldSubscriptionsRequest $request, SoldSubscriptions $sold): JsonResponse
    {
        [$start, $end] = $request->period();

        return response()->json($sold->page(GymAccess::gym($request), $start, $end, $request->validated()));
    }
}

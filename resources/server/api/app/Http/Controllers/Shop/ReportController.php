<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\ShopReportRequest;
use App\Services\Shop\ShopReport;
use Illuminate\Http\JsonResponse;

/** GET shop/report?start_date=&end_date=: the shop report of the period, {data: report}. */
class ReportController
{
    public function show(ShopReportRequest $request, ShopReport $report): JsonResponse
    {
        $body = $request->validated();

        return response()->json(['data' => $report->of(GymAccess::gym($request), $body['start_date'], $body['end_date'])]);
    }
}

<?php

namespace App\Http\Controllers\Reports;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Reports\PaymentListRequest;
use App\Services\Reports\PaymentList;
use Illuminate\Http\JsonResponse;

/**
 * GET /payments: the gym's payments, filtered and paged
 * (App\Services\Reports\PaymentList); meta.sum, the whole list's total,
 * only for those who may see the gym's reports.
 */
class PaymentsController
{
    public function index(PaymentListRequest $request, PaymentList $payments): JsonResponse
    {
        return response()->json($payments->page(GymAccess::gym($request), $request->validated(), GymAccess::can($request, 'view_reports')));
    }
}

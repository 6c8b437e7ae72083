<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\CashSessionsRequest;
use App\Http\Requests\Shop\CloseCashRequest;
use App\Http\Requests\Shop\OpenCashRequest;
use App\Services\Shop\CashAnswer;
use App\Services\Shop\CashDrawer;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The cash drawer (App\Services\Shop\CashDrawer):
 * - GET /shop/cash: the open session with its live figures, or null;
 * - POST /shop/cash/open {opening_float}: opens it (201);
 * - POST /shop/cash/close {counted_cash, note}: closes it and answers the
 *   closed session with the figures of its whole period;
 * - GET /shop/cash/sessions?page=: the past closings, newest first.
 */
class CashController
{
    public function show(Request $request): JsonResponse
    {
        $session = CashDrawer::openSession(GymAccess::gym($request));

        return response()->json(['data' => $session !== null ? CashAnswer::of($session) : null]);
    }

    public function open(OpenCashRequest $request, CashDrawer $drawer): JsonResponse
    {
        $session = $drawer->open(GymAccess::gym($request), $request->validated(), $request->user()?->getAuthIdentifier());

        return response()->json(['data' => CashAnswer::of($session)], 201);
    }

    public function close(CloseCashRequest $request, CashDrawer $drawer): JsonResponse
    {
        $session = $drawer->close(GymAccess::gym($request), $request->validated(), $request->user()?->getAuthIdentifier());

        return response()->json(['data' => CashAnswer::of($session)]);
    }

    public function sessions(CashSessionsRequest $request): JsonResponse
    {
        return response()->json(CashAnswer::closed(GymAccess::gym($request), (int) ($request->validated()['page'] ?? 1)));
    }
}

<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\DropInDayRequest;
use App\Http\Requests\Members\ReplayRequest;
use App\Http\Requests\Members\SellDropInRequest;
use App\Services\Members\Answers;
use App\Services\Members\DeskReplay;
use App\Services\Members\DropInDay;
use App\Services\Members\DropInSales;
use Illuminate\Http\JsonResponse;

/**
 * Single sessions sold to visitors:
 * - GET /drop-ins?date=YYYY-MM-DD: the gym's day of sessions {date, sessions, summary}.
 * - POST /drop-ins: sells one; POST /drop-ins/{dropIn}/cancel: cancels it.
 *   Both answer the session as the desk's copy holds it, as the desk
 *   answers the same writes offline.
 */
class DropInsController
{
    public function index(DropInDayRequest $request, DropInDay $day): JsonResponse
    {
        return response()->json(['data' => $day->day(GymAccess::gym($request), $request->validated()['date'] ?? null)]);
    }

    public function store(SellDropInRequest $request, string $gym, DropInSales $sales, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $dropIn = $sales->sell($gym, $request->validated(), $request->user()?->getAuthIdentifier(), $at, DeskReplay::isReplay($request));

        return response()->json(['data' => $answers->dropIn($gym, $dropIn->id)]);
    }

    public function cancel(ReplayRequest $request, string $gym, string $dropIn, DropInSales $sales, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $canceled = $sales->cancel($gym, $dropIn, $request->user()?->getAuthIdentifier(), $at);

        return response()->json(['data' => $answers->dropIn($gym, $canceled->id)]);
    }
}

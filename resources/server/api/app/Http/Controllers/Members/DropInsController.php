<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\ReplayRequest;
use App\Http\Requests\Members\SellDropInRequest;
use App\Services\Members\Answers;
use App\Services\Members\DeskReplay;
use App\Services\Members\DropInSales;
use Illuminate\Http\JsonResponse;

/** Single sessions sold to visitors: selling one and canceling it. Each answers the session. */
class DropInsController
{
    public function store(SellDropInRequest $request, string $gym, DropInSales $sales, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $dropIn = $sales->sell($gym, $request->validated(), $request->user()?->getAuthIdentifier(), $at);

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

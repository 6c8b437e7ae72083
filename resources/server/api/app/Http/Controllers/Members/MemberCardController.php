<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Services\Members\MemberCard;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** GET /members/{member}/card: what the member's printed card shows (App\Services\Members\MemberCard). */
class MemberCardController
{
    public function show(Request $request, string $gym, string $member, MemberCard $card): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json(['data' => $card->of($gym, MembersController::find($gym, $member))]);
    }
}

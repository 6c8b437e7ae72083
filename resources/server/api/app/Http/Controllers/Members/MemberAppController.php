<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\EnsureIdempotency;
use App\Http\Middleware\GymAccess;
use App\Services\Members\Answers;
use App\Services\Members\MemberApp;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** A member's card and phone app: a new card, the reset and link codes, unlinking the app. */
class MemberAppController
{
    public function regenerateCard(Request $request, string $gym, string $member, MemberApp $app, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $member = $app->regenerateCard($gym, MembersController::find($gym, $member));

        return response()->json(['data' => $answers->member($gym, $member->id)]);
    }

    public function resetCode(Request $request, string $gym, string $member, MemberApp $app): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return self::private($request, ['data' => $app->resetCode($gym, MembersController::find($gym, $member))]);
    }

    public function linkCode(Request $request, string $gym, string $member, MemberApp $app): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return self::private($request, ['data' => $app->linkCode($gym, MembersController::find($gym, $member))]);
    }

    public function unlink(Request $request, string $gym, string $member, MemberApp $app): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $app->unlink($gym, MembersController::find($gym, $member));

        return response()->json(['data' => null]);
    }

    /**
     * An answer that carries a code in clear: kept neither by a cache on the
     * way nor as a stored answer for a repeated Idempotency-Key (a repeat
     * gives a new code, which voids this one).
     */
    private static function private(Request $request, array $body): JsonResponse
    {
        EnsureIdempotency::withoutReplay($request);

        return response()->json($body)->header('Cache-Control', 'private, no-store');
    }
}

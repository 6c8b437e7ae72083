<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\MemberFaceRequest;
use App\Services\Members\MemberFaces;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * A member's face for face check-in (App\Services\Members\MemberFaces):
 * - PUT /members/{member}/face {consent, model, embeddings}: saves it,
 *   replacing the one before; answers {enrolled: true, enrolled_at};
 * - DELETE /members/{member}/face: removes it; answers {enrolled: false, enrolled_at: null}.
 */
class MemberFaceController
{
    public function update(MemberFaceRequest $request, string $gym, string $member, MemberFaces $faces): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $body = $request->validated();

        return response()->json(['data' => $faces->enrol($gym, MembersController::find($gym, $member), $body['model'], $body['embeddings'])]);
    }

    public function destroy(Request $request, string $gym, string $member, MemberFaces $faces): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $faces->remove($gym, MembersController::find($gym, $member));

        return response()->json(['data' => ['enrolled' => false, 'enrolled_at' => null]]);
    }
}

<?php

namespace App\Http\Controllers;

use App\Auth\Abilities;
use App\Models\GymStaff;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * GET /me/managed-gyms: the gyms whose staff the signed-in user is part of,
 * {data: [{gym, role, abilities}]}, in the order the gyms were created; the
 * abilities are those the role grants.
 */
class ManagedGymsController
{
    public function __invoke(Request $request, Abilities $abilities): JsonResponse
    {
        $entries = GymStaff::query()
            ->with('gym')
            ->where('user_id', $request->user()->id)
            ->orderBy('gym_id')
            ->get()
            ->map(static fn (GymStaff $staff): array => [
                'gym' => $staff->gym->toApi(),
                'role' => $staff->role,
                'abilities' => $abilities->of($staff->role),
            ]);

        return response()->json(['data' => $entries->values()->all()]);
    }
}

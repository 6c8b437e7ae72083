<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\MemberIdsRequest;
use App\Services\Members\MemberBin;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** The members' bin: what is in it, restoring, deleting for good. */
class MemberBinController
{
    public function index(Request $request, MemberBin $bin): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json(['data' => ['members' => $bin->list($gym), 'days' => (int) ($gym->bin_days ?? 7)]]);
    }

    public function restore(MemberIdsRequest $request, MemberBin $bin): JsonResponse
    {
        return response()->json(['data' => ['restored' => $bin->restore(GymAccess::gym($request), $request->ids())]]);
    }

    public function delete(MemberIdsRequest $request, MemberBin $bin): JsonResponse
    {
        return response()->json(['data' => ['deleted' => $bin->delete(GymAccess::gym($request), $request->ids())]]);
    }

    public function empty(Request $request, MemberBin $bin): JsonResponse
    {
        return response()->json(['data' => ['deleted' => $bin->delete(GymAccess::gym($request))]]);
    }
}

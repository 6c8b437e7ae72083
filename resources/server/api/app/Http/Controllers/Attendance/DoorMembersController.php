<?php

namespace App\Http\Controllers\Attendance;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Attendance\DoorMembersRequest;
use App\Services\Checkin\DoorMemberSearch;
use Illuminate\Http\JsonResponse;

/** GET /attendance/members?q=: the members a desk looks up to check one in by hand. */
class DoorMembersController
{
    public function index(DoorMembersRequest $request, DoorMemberSearch $search): JsonResponse
    {
        return response()->json($search->page(GymAccess::gym($request), $request->validated()));
    }
}

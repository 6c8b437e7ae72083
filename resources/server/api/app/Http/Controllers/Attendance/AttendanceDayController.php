<?php

namespace App\Http\Controllers\Attendance;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Attendance\AttendanceDayRequest;
use App\Http\Requests\Attendance\VoidCheckinRequest;
use App\Services\Checkin\AttendanceDay;
use App\Services\Checkin\CheckinVoid;
use Illuminate\Http\JsonResponse;

/**
 * The attendance page:
 * - GET /attendance?date=YYYY-MM-DD: one day of visits, single sessions,
 *   figures and terminal alerts (App\Services\Checkin\AttendanceDay);
 * - POST /attendance/{checkin}/void {reason?}: voids a visit, for good
 *   (App\Services\Checkin\CheckinVoid).
 */
class AttendanceDayController
{
    public function index(AttendanceDayRequest $request, AttendanceDay $day): JsonResponse
    {
        return response()->json(['data' => $day->day(GymAccess::gym($request), $request->day())]);
    }

    public function void(VoidCheckinRequest $request, string $gym, string $checkin, CheckinVoid $void): JsonResponse
    {
        $void->void(GymAccess::gym($request), $checkin, $request->user()?->getAuthIdentifier(), $request->reason());

        return response()->json(['data' => null]);
    }
}

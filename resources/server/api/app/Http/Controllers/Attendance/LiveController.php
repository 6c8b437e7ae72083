<?php

namespace App\Http\Controllers\Attendance;

use App\Http\Middleware\GymAccess;
use App\Services\Checkin\LiveList;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** GET /attendance/live: today's arrivals for the live screens (App\Services\Checkin\LiveList). */
class LiveController
{
    public function index(Request $request, LiveList $live): JsonResponse
    {
        return response()->json(['data' => $live->today(GymAccess::gym($request))]);
    }
}

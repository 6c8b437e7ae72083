<?php

namespace App\Http\Controllers\Staff;

use App\Http\Middleware\GymAccess;
use App\Services\Catalog\Staff;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** GET /staff: the gym's staff entries {id, role, user: {id, name, phone, email, avatar}}. */
class StaffController
{
    public function __construct(private Staff $staff)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->staff->list(GymAccess::gym($request))]);
    }
}

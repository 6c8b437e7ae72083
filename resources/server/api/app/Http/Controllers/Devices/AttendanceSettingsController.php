<?php

namespace App\Http\Controllers\Devices;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Devices\AttendanceSettingsRequest;
use App\Services\Devices\AttendanceSettings;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** GET, PUT /settings/attendance: {data: {share_fingerprints, device_removal_days, allow_member_qr, allow_card, allow_checkin_code, allow_face_checkin}}. */
class AttendanceSettingsController
{
    public function __construct(private AttendanceSettings $settings)
    {
    }

    public function show(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->settings->show(GymAccess::gym($request))]);
    }

    public function update(AttendanceSettingsRequest $request): JsonResponse
    {
        return response()->json(['data' => $this->settings->update(GymAccess::gym($request), $request->validated())]);
    }
}

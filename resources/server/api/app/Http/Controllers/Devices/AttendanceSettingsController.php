<?php

namespace App\Http\Controllers\Devices;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Devices\AttendanceSettingsRequest;
use App\Services\Devices\AttendanceSettings;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** GET, PUT /settings/attendance: {data: {self_checkin_mode, has_location, geofence_radius_m, allow_member_qr, allow_card, allow_checkin_code, allow_face_checkin, share_fingerprints, device_removal_days}}. */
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

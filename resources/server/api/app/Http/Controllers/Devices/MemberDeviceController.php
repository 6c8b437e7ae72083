<?php

namespace App\Http\Controllers\Devices;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Devices\EnrollRequest;
use App\Http\Requests\Devices\LinkDeviceUserRequest;
use App\Services\Devices\MemberDevices;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * A member on the gym's terminals; every answer is the member's status
 * {data: {pin, devices}} (App\Services\Devices\MemberDevices):
 * - GET /members/{member}/device;
 * - POST /members/{member}/device: adds the member to every terminal;
 * - DELETE /members/{member}/device: removes them from every terminal;
 * - POST /members/{member}/device/link {pin}: the member is that person on the terminals;
 * - POST /members/{member}/device/enroll {device_id}: enrols a finger on that terminal.
 */
class MemberDeviceController
{
    public function __construct(private MemberDevices $members)
    {
    }

    public function show(Request $request): JsonResponse
    {
        return $this->status($request);
    }

    public function store(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $this->members->add($gym, $this->members->member($gym, $request->route('member')), $request->user()?->id);

        return $this->status($request);
    }

    public function destroy(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $this->members->remove($gym, $this->members->member($gym, $request->route('member')), $request->user()?->id);

        return $this->status($request);
    }

    public function link(LinkDeviceUserRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $this->members->link($gym, $this->members->member($gym, $request->route('member')), $request->validated()['pin']);

        return $this->status($request);
    }

    public function enroll(EnrollRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $this->members->enroll($gym, $this->members->member($gym, $request->route('member')), $request->validated()['device_id'], $request->user()?->id);

        return $this->status($request);
    }

    private function status(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json(['data' => $this->members->status($gym, $this->members->member($gym, $request->route('member')))]);
    }
}

<?php

namespace App\Http\Controllers\Devices;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Devices\CreateDeviceRequest;
use App\Http\Requests\Devices\UpdateDeviceRequest;
use App\Services\Devices\Devices;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The gym's fingerprint terminals:
 * - GET /devices: {data: {devices, server: {host, port}}}, server being how
 *   the terminals reach this server (the request's host and port);
 * - POST /devices {name, serial_number}: {data: device};
 * - GET /devices/{device}: {data: {device, commands (newest 50)}};
 * - PUT /devices/{device} {name | section_id | direction}: {data: device};
 * - POST /devices/{device}/copy-fingerprints: {data: {queued}};
 * - DELETE /devices/{device}: {data: null}.
 */
class DevicesController
{
    public function __construct(private Devices $devices)
    {
    }

    public function index(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json(['data' => [
            'devices' => $this->devices->toApi($gym, $this->devices->all($gym)),
            'server' => ['host' => $request->getHost(), 'port' => (int) $request->getPort()],
        ]]);
    }

    public function store(CreateDeviceRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $device = $this->devices->create($gym, $request->validated(), $request->user()?->id);

        return response()->json(['data' => $this->devices->toApi($gym, [$device])[0]], 201);
    }

    public function show(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json(['data' => $this->devices->show($gym, $this->devices->find($gym, $request->route('device')))]);
    }

    public function update(UpdateDeviceRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $device = $this->devices->update($gym, $this->devices->find($gym, $request->route('device')), $request->validated());

        return response()->json(['data' => $this->devices->toApi($gym, [$device])[0]]);
    }

    public function copy(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $queued = $this->devices->copyFingerprints($gym, $this->devices->find($gym, $request->route('device')), $request->user()?->id);

        return response()->json(['data' => ['queued' => $queued]]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $this->devices->delete($this->devices->find($gym, $request->route('device')));

        return response()->json(['data' => null]);
    }
}

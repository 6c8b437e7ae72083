<?php

namespace App\Http\Controllers\Devices;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Devices\DeviceUsersRequest;
use App\Models\DeviceUser;
use App\Services\Devices\DeviceCommands;
use App\Services\Devices\Devices;
use App\Services\Devices\DeviceUsers;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The people a terminal holds:
 * - GET /devices/{device}/users?q&linked&page&per_page: {data: [user], meta};
 * - POST /devices/{device}/sync-users: asks the terminal for its people again, {data: command};
 * - DELETE /devices/{device}/users/{pin}: queues the person's removal, {data: command}.
 */
class DeviceUsersController
{
    public function __construct(private Devices $devices, private DeviceUsers $users, private DeviceCommands $commands)
    {
    }

    public function index(DeviceUsersRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json($this->users->page($gym, $this->devices->find($gym, $request->route('device')), $request->validated()));
    }

    public function sync(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $command = $this->commands->queryUsers($this->devices->find($gym, $request->route('device')), $request->user()?->id);

        return response()->json(['data' => DeviceCommands::listApi([$command])[0]]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $device = $this->devices->find($gym, $request->route('device'));
        $pin = (string) $request->route('pin');
        if (! DeviceUser::query()->where('gym_id', $gym->id)->where('device_id', $device->id)->where('pin', $pin)->exists()) {
            throw new ApiException(404, 'not_found', __('devices.user_not_found'));
        }
        $command = $this->commands->deleteUser($device, $pin, $request->user()?->id);

        return response()->json(['data' => DeviceCommands::listApi([$command])[0]]);
    }
}

<?php

namespace App\Http\Controllers\Editor;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Editor\ClaimEditorRequest;
use App\Http\Requests\Editor\EditorHeartbeatRequest;
use App\Services\Editor\DeskDevice;
use App\Services\Editor\EditorDevices;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The gym's editor device; every answer is the gym's editor status as seen
 * by the requesting desk (X-Desk-Device):
 * - GET /editor
 * - PUT /editor {device_name, force}: makes the desk the editor device.
 * - DELETE /editor (?force=1): no editor device any more.
 * - POST /editor/heartbeat {pending, release}: the editor device's sign of life.
 */
class EditorController
{
    public function __construct(private EditorDevices $editor)
    {
    }

    public function show(Request $request): JsonResponse
    {
        return $this->answer($this->editor->status(GymAccess::gym($request), DeskDevice::of($request)));
    }

    public function claim(ClaimEditorRequest $request): JsonResponse
    {
        $desk = DeskDevice::required($request);
        $data = $request->validated();

        return $this->answer($this->editor->claim(GymAccess::gym($request), $request->user(), $desk, $data['device_name'], (bool) ($data['force'] ?? false)));
    }

    public function clear(Request $request): JsonResponse
    {
        return $this->answer($this->editor->clear(GymAccess::gym($request), DeskDevice::of($request), $request->boolean('force')));
    }

    public function heartbeat(EditorHeartbeatRequest $request): JsonResponse
    {
        $desk = DeskDevice::required($request);
        $data = $request->validated();

        return $this->answer($this->editor->heartbeat(GymAccess::gym($request), $desk, (int) $data['pending'], (bool) ($data['release'] ?? false)));
    }

    /** @param  array<string, mixed>  $status */
    private function answer(array $status): JsonResponse
    {
        return response()->json(['data' => $status]);
    }
}

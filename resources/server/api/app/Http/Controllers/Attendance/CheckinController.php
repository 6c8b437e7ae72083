<?php

namespace App\Http\Controllers\Attendance;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Attendance\BadgeRequest;
use App\Http\Requests\Attendance\CodeRequest;
use App\Http\Requests\Attendance\MemberCheckinRequest;
use App\Http\Requests\Attendance\ScanRequest;
use App\Services\Checkin\DoorCheckins;
use App\Services\Editor\DeskDevice;
use App\Services\Members\DeskReplay;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The ways in at the door (App\Services\Checkin\DoorCheckins), each
 * answering the door's result in `data`: 200 when the member comes in (or
 * was just checked in), 422 "checkin_denied" with the result when not.
 * - POST /attendance/scan {payload}: a member pass or card code;
 * - POST /attendance/code {code}: a check-in code;
 * - POST /attendance/manual {gym_member_id}: a member picked by hand;
 * - POST /attendance/face {gym_member_id, score}: a recognised face;
 * - POST /attendance/badge {badge, section_id, door}: a swiped card.
 * Each takes `at`, the instant of a check-in replayed later (X-Desk-Replay: 1).
 */
class CheckinController
{
    public function scan(ScanRequest $request, DoorCheckins $door): JsonResponse
    {
        return self::answer($door->scan(GymAccess::gym($request), $request->validated()['payload'], self::context($request)));
    }

    public function code(CodeRequest $request, DoorCheckins $door): JsonResponse
    {
        return self::answer($door->code(GymAccess::gym($request), $request->validated()['code'], self::context($request)));
    }

    public function manual(MemberCheckinRequest $request, DoorCheckins $door): JsonResponse
    {
        return self::answer($door->member(GymAccess::gym($request), $request->validated()['gym_member_id'], 'manual', self::context($request)));
    }

    public function face(MemberCheckinRequest $request, DoorCheckins $door): JsonResponse
    {
        return self::answer($door->face(GymAccess::gym($request), $request->validated()['gym_member_id'], self::context($request)));
    }

    public function badge(BadgeRequest $request, DoorCheckins $door): JsonResponse
    {
        $body = $request->validated();

        return self::answer($door->badge(GymAccess::gym($request), $body['badge'], self::context($request) + [
            'section_id' => $body['section_id'] ?? null,
            'door' => $body['door'] ?? null,
        ]));
    }

    /** @return array{at: \Illuminate\Support\Carbon, by: ?int, device: ?string, replay: bool, who: string} */
    private static function context(Request $request): array
    {
        $by = $request->user()?->getAuthIdentifier();
        $device = DeskDevice::of($request);

        return [
            'at' => DeskReplay::checkinInstant($request, GymAccess::gym($request), $request->input('at')),
            'by' => $by !== null ? (int) $by : null,
            'device' => $device,
            'replay' => DeskReplay::isReplay($request),
            'who' => $device !== null ? 'desk:' . $device : 'user:' . $by,
        ];
    }

    private static function answer(array $result): JsonResponse
    {
        if ($result['status'] === 'denied') {
            throw new ApiException(422, 'checkin_denied', $result['message'], [], $result);
        }

        return response()->json(['data' => $result]);
    }
}

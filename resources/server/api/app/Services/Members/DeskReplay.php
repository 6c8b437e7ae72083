<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\EditorDevice;
use App\Models\Gym;
use App\Services\Editor\DeskDevice;
use Illuminate\Http\Request;
use Illuminate\Support\Carbon;

/**
 * Writes that a desk made while it could not reach the server and sends
 * later (header X-Desk-Replay: 1), with the instant it made them in the
 * body's `at`.
 *
 * Only the gym's current editor device makes such changes, so a replay
 * from any other desk (one whose claim was moved or cleared meanwhile, or
 * when the gym has no editor device) is refused for good with 409
 * "not_editor_device": its changes were given up when the claim moved.
 *
 * A replay is dated by its `at` only when that is a plausible instant of
 * the device's offline time: not more than SKEW_SECONDS ahead of the
 * server's clock (a desk clock a little fast; such an instant counts as
 * now, since nothing is dated in the future), not before the device was
 * named the editor (it could not work offline before), and at most
 * MAX_AGE_DAYS old. Anything else, and every write that is not a replay,
 * is dated now, so that nobody dates a sale in the past by hand.
 *
 * Check-ins are replayed from any desk (checkinInstant): every desk lets
 * people in offline, so only the bounds on `at` apply to them.
 */
final class DeskReplay
{
    public const HEADER = 'X-Desk-Replay';

    public const SKEW_SECONDS = 300;

    public const MAX_AGE_DAYS = 90;

    public static function isReplay(Request $request): bool
    {
        return $request->headers->get(self::HEADER) === '1';
    }

    /**
     * The instant the write counts as made at; refuses a replay from a desk
     * that is not the gym's editor device.
     *
     * @throws ApiException 409 not_editor_device
     */
    public static function instant(Request $request, Gym $gym, mixed $at): Carbon
    {
        $now = Carbon::now();
        if (! self::isReplay($request)) {
            return $now;
        }
        $device = DeskDevice::of($request);
        $editor = EditorDevice::query()->where('gym_id', $gym->id)->first();
        if ($editor === null || $device === null || $editor->device_id !== $device) {
            throw new ApiException(409, 'not_editor_device', __('members.errors.not_editor_device'));
        }

        return self::bounded($at, $now, $editor->claimed_at);
    }

    /**
     * The instant a check-in counts as made at. Visits are let in at any
     * desk, the editor device or not, so a replayed check-in is never
     * refused for its desk: its `at` is bounded as for the editor's
     * changes (and, from the editor device, not before its claim).
     */
    public static function checkinInstant(Request $request, Gym $gym, mixed $at): Carbon
    {
        $now = Carbon::now();
        if (! self::isReplay($request)) {
            return $now;
        }
        $device = DeskDevice::of($request);
        $editor = $device !== null ? EditorDevice::query()->where('gym_id', $gym->id)->where('device_id', $device)->first() : null;

        return self::bounded($at, $now, $editor?->claimed_at);
    }

    /** `at` when it is a plausible instant of a desk's offline time, else now. */
    private static function bounded(mixed $at, Carbon $now, ?\DateTimeInterface $notBefore): Carbon
    {
        $instant = self::parse($at);
        if (
            $instant === null
            || $instant->greaterThan($now->copy()->addSeconds(self::SKEW_SECONDS))
            || $instant->lessThan($now->copy()->subDays(self::MAX_AGE_DAYS))
            || ($notBefore !== null && $instant->lessThan($notBefore))
        ) {
            return $now;
        }

        return $instant->greaterThan($now) ? $now : $instant;
    }

    /** An ISO 8601 instant with its offset, in UTC; null for anything else. */
    private static function parse(mixed $at): ?Carbon
    {
        if (! is_string($at) || preg_match('/^\d{4}-\d\d-\d\dT\d\d:\d\d(:\d\d(\.\d+)?)?(Z|[+-]\d\d:?\d\d)$/D', $at) !== 1) {
            return null;
        }
        try {
            return Carbon::parse($at)->utc();
        } catch (\Throwable) {
            return null;
        }
    }
}

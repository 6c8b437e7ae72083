<?php

namespace App\Services\Devices;

use App\Models\Gym;
use Illuminate\Validation\ValidationException;

/**
 * The gym's attendance settings:
 *
 * - `self_checkin_mode`: how members check themselves in from the app:
 *   not at all ("disabled"), within `geofence_radius_m` metres of the
 *   gym's location ("geofence"), or with a button ("button"). The
 *   location mode needs the gym's coordinates (`has_location`: both
 *   latitude and longitude are set in the gym's profile).
 * - the ways in the door takes (`allow_member_qr`, `allow_card`,
 *   `allow_checkin_code`) and face check-in (`allow_face_checkin`). They
 *   are columns of the gym's row: the check-in list carries the gym's
 *   settings whole in every answer, full or delta (App\Services\Desk\
 *   CheckinList), and the face list reads its switch on every answer
 *   (App\Services\Desk\FaceTemplates), so the desks follow a change on
 *   their next refresh.
 * - fingerprint sharing between the gym's terminals, and the days after
 *   which members whose membership lapsed are removed from the terminals
 *   (0: never).
 *
 * A change gives any subset of the fields; the answer is all of them.
 */
final class AttendanceSettings
{
    public const MODES = ['disabled', 'geofence', 'button'];

    public const MIN_RADIUS = 20;

    public const MAX_RADIUS = 2000;

    private const SWITCHES = ['share_fingerprints', 'allow_member_qr', 'allow_card', 'allow_checkin_code', 'allow_face_checkin'];

    public function show(Gym $gym): array
    {
        $gym = $gym->fresh();

        return [
            'self_checkin_mode' => in_array($gym->self_checkin_mode, self::MODES, true) ? $gym->self_checkin_mode : 'disabled',
            'has_location' => self::hasLocation($gym),
            'geofence_radius_m' => (int) $gym->geofence_radius_m,
            'allow_member_qr' => (bool) $gym->allow_member_qr,
            'allow_card' => (bool) $gym->allow_card,
            'allow_checkin_code' => (bool) $gym->allow_checkin_code,
            'allow_face_checkin' => (bool) $gym->allow_face_checkin,
            'share_fingerprints' => (bool) $gym->share_fingerprints,
            'device_removal_days' => (int) $gym->device_removal_days,
        ];
    }

    /**
     * @param  array<string, mixed>  $body  the validated fields to change (AttendanceSettingsRequest)
     *
     * @throws ValidationException on `self_checkin_mode` when the location mode is chosen for a gym without coordinates
     */
    public function update(Gym $gym, array $body): array
    {
        $gym = $gym->fresh();
        $changes = [];
        foreach (self::SWITCHES as $name) {
            if (array_key_exists($name, $body)) {
                $changes[$name] = (bool) $body[$name];
            }
        }
        if (array_key_exists('device_removal_days', $body)) {
            $changes['device_removal_days'] = (int) $body['device_removal_days'];
        }
        if (array_key_exists('geofence_radius_m', $body)) {
            $changes['geofence_radius_m'] = (int) $body['geofence_radius_m'];
        }
        if (array_key_exists('self_checkin_mode', $body)) {
            if ($body['self_checkin_mode'] === 'geofence' && ! self::hasLocation($gym)) {
                throw ValidationException::withMessages(['self_checkin_mode' => [__('devices.geofence_needs_location')]]);
            }
            $changes['self_checkin_mode'] = (string) $body['self_checkin_mode'];
        }
        if ($changes !== []) {
            $gym->forceFill($changes)->save();
        }

        return $this->show($gym);
    }

    /** Whether the gym's profile holds both of its coordinates. */
    public static function hasLocation(Gym $gym): bool
    {
        return $gym->latitude !== null && $gym->longitude !== null;
    }
}

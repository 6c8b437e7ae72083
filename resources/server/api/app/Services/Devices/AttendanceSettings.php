<?php

namespace App\Services\Devices;

use App\Models\Gym;

/**
 * The gym's attendance settings: fingerprint sharing between its
 * terminals, the days after which members whose membership lapsed are
 * removed from the terminals (0: never), the ways in the door takes
 * (read here; they are changed with the door settings), and whether the
 * desks check members in by face (changed here too; the desks' face lists
 * follow it, App\Services\Desk\FaceTemplates).
 */
final class AttendanceSettings
{
    public function show(Gym $gym): array
    {
        $gym = $gym->fresh();

        return [
            'share_fingerprints' => (bool) $gym->share_fingerprints,
            'device_removal_days' => (int) $gym->device_removal_days,
            'allow_member_qr' => (bool) $gym->allow_member_qr,
            'allow_card' => (bool) $gym->allow_card,
            'allow_checkin_code' => (bool) $gym->allow_checkin_code,
            'allow_face_checkin' => (bool) $gym->allow_face_checkin,
        ];
    }

    /** @param array{share_fingerprints?: bool, device_removal_days?: int, allow_face_checkin?: bool} $body */
    public function update(Gym $gym, array $body): array
    {
        $changes = [];
        if (array_key_exists('share_fingerprints', $body)) {
            $changes['share_fingerprints'] = (bool) $body['share_fingerprints'];
        }
        if (array_key_exists('device_removal_days', $body)) {
            $changes['device_removal_days'] = (int) $body['device_removal_days'];
        }
        if (array_key_exists('allow_face_checkin', $body)) {
            $changes['allow_face_checkin'] = (bool) $body['allow_face_checkin'];
        }
        if ($changes !== []) {
            $gym->forceFill($changes)->save();
        }

        return $this->show($gym);
    }
}

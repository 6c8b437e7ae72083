<?php

namespace App\Services\Devices;

use App\Models\Gym;

/**
 * The gym's attendance settings: fingerprint sharing between its
 * terminals, the days after which members whose membership lapsed are
 * removed from the terminals (0: never), and the ways in the door takes
 * (read here; they are changed with the door settings).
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
        ];
    }

    /** @param array{share_fingerprints?: bool, device_removal_days?: int} $body */
    public function update(Gym $gym, array $body): array
    {
        $changes = [];
        if (array_key_exists('share_fingerprints', $body)) {
            $changes['share_fingerprints'] = (bool) $body['share_fingerprints'];
        }
        if (array_key_exists('device_removal_days', $body)) {
            $changes['device_removal_days'] = (int) $body['device_removal_days'];
        }
        if ($changes !== []) {
            $gym->forceFill($changes)->save();
        }

        return $this->show($gym);
    }
}

<?php

namespace App\Services\Devices;

use App\Models\Device;

/**
 * What a terminal says about itself: the INFO field of its command polls
 * ("firmware,users,fingerprints,records,ip,fingerprint version,face
 * version,faces needed,faces,…") and the lines of its answer to an INFO
 * command ("~DeviceName=…", "FWVersion=…", "UserCount=…", "FPCount=…",
 * "FaceCount=…", "~ZKFPVersion=…", "~MaxFingerCount=…"). Values it does not
 * send keep what was known.
 */
final class DeviceInfo
{
    public function fromPoll(Device $device, string $info): void
    {
        $parts = array_map('trim', explode(',', $info));
        $this->keep($device, [
            'firmware' => $parts[0] ?? null,
            'reported_users' => self::count($parts[1] ?? null),
            'reported_fingerprints' => self::count($parts[2] ?? null),
            'fp_version' => $parts[5] ?? null,
            'reported_faces' => self::count($parts[8] ?? null),
        ]);
    }

    /** @param array<string, string> $details keys without their leading "~" */
    public function fromDetails(Device $device, array $details): void
    {
        $capacity = self::count($details['MaxFingerCount'] ?? null);
        if ($capacity !== null && $capacity <= 200) {
            // Counted in hundreds by the terminals that report it this way.
            $capacity *= 100;
        }
        $this->keep($device, [
            'model' => $details['DeviceName'] ?? null,
            'firmware' => $details['FWVersion'] ?? null,
            'reported_users' => self::count($details['UserCount'] ?? null),
            'reported_fingerprints' => self::count($details['FPCount'] ?? null),
            'reported_faces' => self::count($details['FaceCount'] ?? null),
            'fp_version' => $details['ZKFPVersion'] ?? null,
            'fingerprint_capacity' => $capacity,
        ]);
    }

    private function keep(Device $device, array $values): void
    {
        $limits = ['model' => 100, 'firmware' => 100, 'fp_version' => 16];
        foreach ($values as $key => $value) {
            if ($value === null || $value === '') {
                continue;
            }
            $device->{$key} = isset($limits[$key]) ? mb_substr(DeviceCommands::clean((string) $value), 0, $limits[$key]) : $value;
        }
        if ($device->isDirty()) {
            $device->save();
        }
    }

    private static function count(?string $value): ?int
    {
        return $value !== null && ctype_digit($value) && strlen($value) < 10 ? (int) $value : null;
    }
}

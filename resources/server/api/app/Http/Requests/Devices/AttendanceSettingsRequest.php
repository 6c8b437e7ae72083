<?php

namespace App\Http\Requests\Devices;

use App\Services\Devices\AttendanceSettings;
use Illuminate\Foundation\Http\FormRequest;

/**
 * The attendance settings changed here, any subset of them: the members'
 * self check-in mode and its radius, the ways in the door takes, face
 * check-in, fingerprint sharing, and the days before lapsed members leave
 * the terminals (0: never).
 */
class AttendanceSettingsRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'self_checkin_mode' => 'sometimes|required|string|in:' . implode(',', AttendanceSettings::MODES),
            'geofence_radius_m' => 'sometimes|required|integer|min:' . AttendanceSettings::MIN_RADIUS . '|max:' . AttendanceSettings::MAX_RADIUS,
            'allow_member_qr' => 'sometimes|required|boolean',
            'allow_card' => 'sometimes|required|boolean',
            'allow_checkin_code' => 'sometimes|required|boolean',
            'allow_face_checkin' => 'sometimes|required|boolean',
            'share_fingerprints' => 'sometimes|required|boolean',
            'device_removal_days' => 'sometimes|required|integer|min:0|max:3650',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('devices.attributes');
    }
}

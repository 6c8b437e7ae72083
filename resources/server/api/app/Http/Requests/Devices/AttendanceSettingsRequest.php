<?php

namespace App\Http\Requests\Devices;

use Illuminate\Foundation\Http\FormRequest;

/** The attendance settings changed here: fingerprint sharing, the days before lapsed members leave the terminals (0: never), and face check-in. */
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
            'share_fingerprints' => 'sometimes|required|boolean',
            'device_removal_days' => 'sometimes|required|integer|min:0|max:3650',
            'allow_face_checkin' => 'sometimes|required|boolean',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('devices.attributes');
    }
}

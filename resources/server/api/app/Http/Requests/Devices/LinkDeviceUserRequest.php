<?php

namespace App\Http\Requests\Devices;

use Illuminate\Foundation\Http\FormRequest;

/** The id on the terminals of the person a member is. */
class LinkDeviceUserRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'pin' => ['required', 'string', 'max:32', 'regex:/^[0-9A-Za-z]+$/D'],
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('devices.attributes');
    }
}

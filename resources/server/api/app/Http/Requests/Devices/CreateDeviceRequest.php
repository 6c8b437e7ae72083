<?php

namespace App\Http\Requests\Devices;

use Illuminate\Foundation\Http\FormRequest;

/** A new terminal: its name and its serial number (letters, digits and dashes). */
class CreateDeviceRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'name' => 'required|string|max:100',
            'serial_number' => ['required', 'string', 'max:64', 'regex:/^[A-Za-z0-9-]+$/D'],
        ];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return ['serial_number.regex' => __('devices.serial_format')];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('devices.attributes');
    }
}

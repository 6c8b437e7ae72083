<?php

namespace App\Http\Requests\Devices;

use Illuminate\Foundation\Http\FormRequest;

/** The terminal on which a member enrols a finger. */
class EnrollRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'device_id' => 'required|uuid',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('devices.attributes');
    }
}

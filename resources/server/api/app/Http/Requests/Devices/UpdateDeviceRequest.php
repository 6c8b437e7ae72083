<?php

namespace App\Http\Requests\Devices;

use Illuminate\Foundation\Http\FormRequest;

/** A terminal's change: its name, its door (a section, null for the main entrance) or its way. */
class UpdateDeviceRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'name' => 'sometimes|required|string|max:100',
            'section_id' => 'sometimes|nullable|uuid',
            'direction' => 'sometimes|required|in:in,out',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('devices.attributes');
    }
}

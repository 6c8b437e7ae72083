<?php

namespace App\Http\Requests\Devices;

use Illuminate\Foundation\Http\FormRequest;

/** The filters of a terminal's people: a search, linked (yes, no or empty), the page. */
class DeviceUsersRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'q' => 'nullable|string|max:100',
            'linked' => 'nullable|in:yes,no',
            'page' => 'nullable|integer|min:1',
            'per_page' => 'nullable|integer|min:1|max:100',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('devices.attributes');
    }
}

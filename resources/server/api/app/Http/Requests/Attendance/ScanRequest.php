<?php

namespace App\Http\Requests\Attendance;

use Illuminate\Foundation\Http\FormRequest;

/** A scanned text: a member pass or a card code (App\Services\Checkin\DoorCheckins::scan). */
class ScanRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['payload' => 'required|string|max:512', 'at' => 'nullable'];
    }
}

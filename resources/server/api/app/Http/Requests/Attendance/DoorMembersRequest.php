<?php

namespace App\Http\Requests\Attendance;

use Illuminate\Foundation\Http\FormRequest;

/** The door's member search (App\Services\Checkin\DoorMemberSearch). */
class DoorMembersRequest extends FormRequest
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
            'page' => 'nullable|integer|between:-1000000000,1000000000',
            'per_page' => 'nullable|integer|between:-1000000000,1000000000',
        ];
    }
}

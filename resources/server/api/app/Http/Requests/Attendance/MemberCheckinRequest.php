<?php

namespace App\Http\Requests\Attendance;

use Illuminate\Foundation\Http\FormRequest;

/**
 * A member picked by hand or recognised by face: the member's id (a UUID;
 * one that is not a member of this gym is refused at the door as nobody's),
 * and for a face its recognition score.
 */
class MemberCheckinRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['gym_member_id' => 'required|uuid', 'score' => 'nullable|numeric', 'at' => 'nullable'];
    }
}

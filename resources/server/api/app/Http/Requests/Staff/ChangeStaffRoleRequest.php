<?php

namespace App\Http\Requests\Staff;

use Illuminate\Foundation\Http\FormRequest;

/** A staff entry's new role (App\Services\Staff\StaffMembers::changeRole checks which may be given). */
class ChangeStaffRoleRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['role' => 'required|string|max:32'];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('staff.attributes');
    }
}

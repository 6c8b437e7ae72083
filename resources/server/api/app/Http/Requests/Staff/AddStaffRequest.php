<?php

namespace App\Http\Requests\Staff;

use Illuminate\Foundation\Http\FormRequest;

/**
 * Adding someone to the staff (App\Services\Staff\StaffMembers::add): the
 * login of their account (phone or e-mail), the role, and the name and
 * password of an account to create when the login has none.
 */
class AddStaffRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'login' => 'required|string|max:255',
            'role' => 'required|string|max:32',
            'name' => 'nullable|string|max:255',
            'password' => 'nullable|string|min:8|max:255',
        ];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('staff.attributes');
    }
}

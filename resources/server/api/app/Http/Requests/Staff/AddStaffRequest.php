<?php

namespace App\Http\Requests\Staff;

use App\Auth\AccountLimits;
use App\Auth\Credentials;
use Illuminate\Foundation\Http\FormRequest;

/**
 * Adding someone to the staff (App\Services\Staff\StaffMembers::add): the
 * login of their account (phone or e-mail), the role, and the name and
 * password of an account to create when the login has none. The answer
 * tells whether the login has an account, so each add is a lookup,
 * limited by App\Auth\AccountLimits.
 */
class AddStaffRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        $login = $this->input('login');
        app(AccountLimits::class)->lookup($this, [is_string($login) ? Credentials::normaliseLogin($login) : null]);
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

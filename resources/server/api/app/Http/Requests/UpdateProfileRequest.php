<?php

namespace App\Http\Requests;

use App\Auth\AccountLimits;
use App\Http\Controllers\AuthController;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * A change of the signed-in user's own account: only the fields sent. A new
 * phone number or e-mail address is checked for another account, a lookup
 * limited by App\Auth\AccountLimits; the user's own values are no lookup.
 */
class UpdateProfileRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        AuthController::normaliseContact($this);
        $user = $this->user();
        $changed = array_filter(
            AuthController::lookedUp($this),
            fn ($value, $field) => $value !== $user?->{$field},
            ARRAY_FILTER_USE_BOTH
        );
        app(AccountLimits::class)->lookup($this, array_values($changed));
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        $id = $this->user()?->id;

        return [
            'name' => 'sometimes|required|string|min:2|max:255',
            'phone' => ['sometimes', 'required', 'string', AuthController::phoneRule(), Rule::unique('users', 'phone')->ignore($id)],
            'email' => ['sometimes', 'nullable', 'email', 'max:255', Rule::unique('users', 'email')->ignore($id)],
            'locale' => ['sometimes', 'nullable', Rule::in(AuthController::LOCALES)],
            'password' => 'sometimes|required|string|min:8|max:1024|confirmed',
            'current_password' => 'required_with:password|nullable|string|max:1024',
        ];
    }
}

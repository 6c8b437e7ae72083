<?php

namespace App\Http\Requests;

use App\Auth\AccountLimits;
use App\Http\Controllers\AuthController;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * A registration of an owner and their gym. Phone numbers and the e-mail
 * address are put in stored form first; checking that they have no account
 * yet is a lookup, limited by App\Auth\AccountLimits.
 */
class RegisterGymRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        AuthController::normaliseContact($this);
        app(AccountLimits::class)->lookup($this, AuthController::lookedUp($this));
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'name' => 'required|string|min:2|max:255',
            'phone' => ['required', 'string', AuthController::phoneRule(), 'unique:users,phone'],
            'email' => 'nullable|email|max:255|unique:users,email',
            'password' => 'required|string|min:8|max:1024|confirmed',
            'locale' => ['nullable', Rule::in(AuthController::LOCALES)],
            'gym' => 'required|array',
            'gym.name' => 'required|string|min:2|max:255',
            'gym.wilaya' => 'required|string|max:100',
            'gym.city' => 'nullable|string|max:255',
            'gym.address' => 'nullable|string|max:255',
            'gym.phone' => ['nullable', 'string', AuthController::phoneRule()],
        ];
    }
}

<?php

namespace App\Http\Requests;

use Illuminate\Foundation\Http\FormRequest;

/** A sign-in: {login, password}, with device_name for a token or remember for a browser session. */
class SignInRequest extends FormRequest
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
            'password' => 'required|string|max:1024',
            'device_name' => 'nullable|string|max:255',
            'remember' => 'nullable|boolean',
        ];
    }
}

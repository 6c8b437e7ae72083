<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/** A write whose only input is when a replayed offline change was made (`at`). */
class ReplayRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['at' => 'nullable'];
    }
}

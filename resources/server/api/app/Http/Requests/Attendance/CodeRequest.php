<?php

namespace App\Http\Requests\Attendance;

use App\Support\Blanks;
use Illuminate\Foundation\Http\FormRequest;

/** A check-in code typed on the desk's pad, without the blanks around it (Blanks). */
class CodeRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        if (is_string($this->input('code'))) {
            $this->merge(['code' => Blanks::trim($this->input('code'))]);
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['code' => 'required|string|max:32', 'at' => 'nullable'];
    }
}

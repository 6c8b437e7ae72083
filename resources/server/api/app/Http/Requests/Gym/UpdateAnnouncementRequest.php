<?php

namespace App\Http\Requests\Gym;

use Illuminate\Foundation\Http\FormRequest;

/** A change of a post: whether members see it (`is_active`). */
class UpdateAnnouncementRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return ['is_active' => 'required|boolean'];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('gym_profile.attributes');
    }
}

<?php

namespace App\Http\Requests\Gym;

use App\Models\GymEquipment;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * A piece of equipment (App\Services\Gym\Equipment): a new one as multipart
 * with its photo (required), or a change (PUT as JSON, or a multipart POST
 * with _method=PUT and a new photo) where every field is optional. An empty
 * category is "General"; a new item without quantity has one. The photo
 * file itself is checked by App\Services\Support\Images.
 */
class EquipmentRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    public function isCreation(): bool
    {
        return $this->route('equipment') === null;
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        $create = $this->isCreation();

        return [
            'name' => [$create ? 'required' : 'sometimes', 'string', 'max:255'],
            'category' => 'sometimes|nullable|string|max:100',
            'quantity' => 'sometimes|nullable|integer|between:1,10000',
            'status' => ['sometimes', 'nullable', Rule::in(GymEquipment::STATUSES)],
            'image' => [$create ? 'required' : 'sometimes', 'nullable'],
        ];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return ['image.required' => __('gym_profile.equipment_photo_required')];
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('gym_profile.attributes');
    }
}

<?php

namespace App\Http\Requests\Gym;

use App\Http\Controllers\AuthController;
use App\Services\Catalog\Sports;
use App\Services\Gym\GymProfile;
use App\Support\Phone;
use App\Support\Wilayas;
use Illuminate\Foundation\Http\FormRequest;
use Illuminate\Validation\Rule;

/**
 * The gym profile form (App\Services\Gym\GymProfile), sent as JSON. Empty
 * texts arrive as null and clear the field. The phone number is put in its
 * stored form first, the e-mail address in lower case.
 *
 * Latitude and longitude are each a number or null, checked one by one; the
 * gym has a location only when both are set (a lone latitude is kept but
 * places the gym nowhere). Opening hours are an object keyed by day names
 * only, each day null (closed) or ["HH:MM", "HH:MM"] (opening, closing; a
 * closing time before the opening one is a night past midnight).
 */
class UpdateGymProfileRequest extends FormRequest
{
    public function authorize(): bool
    {
        return true;
    }

    protected function prepareForValidation(): void
    {
        if (is_string($phone = $this->input('phone'))) {
            $this->merge(['phone' => Phone::normalise($phone)]);
        }
        if (is_string($email = $this->input('email'))) {
            $this->merge(['email' => mb_strtolower(trim($email))]);
        }
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'name' => 'required|string|max:255',
            'description' => 'sometimes|nullable|string|max:2000',
            'phone' => ['sometimes', 'nullable', 'string', 'max:20', AuthController::phoneRule()],
            'email' => 'sometimes|nullable|string|email|max:255',
            'wilaya' => ['sometimes', 'nullable', Rule::in(Wilayas::ALL)],
            'city' => 'sometimes|nullable|string|max:255',
            'address' => 'sometimes|nullable|string|max:255',
            'latitude' => 'sometimes|nullable|numeric|between:-90,90',
            'longitude' => 'sometimes|nullable|numeric|between:-180,180',
            'opening_hours' => ['sometimes', 'nullable', 'array', static function (string $attribute, mixed $value, \Closure $fail): void {
                if (! GymProfile::validHours($value)) {
                    $fail(__('gym_profile.opening_hours_format'));
                }
            }],
            // Refused as a whole, so that the error is on the list the page shows it under.
            'sports' => ['sometimes', 'nullable', 'array', self::onlyOf(Sports::ALL, 'gym_profile.unknown_sport')],
            'amenities' => ['sometimes', 'nullable', 'array', self::onlyOf(GymProfile::AMENITIES, 'gym_profile.unknown_amenity')],
        ];
    }

    /** A rule: a list whose every entry is one of the names. */
    private static function onlyOf(array $names, string $message): \Closure
    {
        return static function (string $attribute, mixed $value, \Closure $fail) use ($names, $message): void {
            foreach (is_array($value) ? $value : [] as $entry) {
                if (! is_string($entry) || ! in_array($entry, $names, true)) {
                    $fail(__($message));

                    return;
                }
            }
        };
    }

    /** @return array<string, string> */
    public function attributes(): array
    {
        return __('gym_profile.attributes');
    }
}

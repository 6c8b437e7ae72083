<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * The shape of a member's own fields (types and lengths; the field rules
 * are App\Services\Members\MemberFields'), for every request that writes
 * them: a registration and an edit.
 */
final class MemberRules
{
    /** The fields typed as digits, which may come as JSON numbers. */
    public const DIGITS = ['checkin_code', 'badge_number'];

    /** @return array<string, string> */
    public static function rules(): array
    {
        return [
            'full_name' => 'nullable|string|max:255',
            'phone' => 'nullable|string|max:32',
            'gender' => 'nullable|in:male,female',
            'date_of_birth' => 'nullable|date_format:Y-m-d',
            'guardian_name' => 'nullable|string|max:255',
            'guardian_phone' => 'nullable|string|max:32',
            'license_number' => 'nullable|string|max:100',
            'license_expires_on' => 'nullable|date_format:Y-m-d',
            'medical_expires_on' => 'nullable|date_format:Y-m-d',
            'status' => 'nullable|in:active,blocked',
            'notes' => 'nullable|string|max:5000',
            'checkin_code' => 'nullable|string|max:16',
            'badge_number' => 'nullable|string|max:64',
        ];
    }

    /**
     * Turns the named digit fields sent as JSON numbers into the text the
     * rules expect, so that 1234 and "1234" are the same code.
     *
     * @param list<string> $names
     */
    public static function digitsAsText(FormRequest $request, array $names): void
    {
        foreach ($names as $name) {
            if (is_int($request->input($name))) {
                $request->merge([$name => (string) $request->input($name)]);
            }
        }
    }
}

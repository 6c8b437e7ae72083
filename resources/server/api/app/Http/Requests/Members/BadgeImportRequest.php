<?php

namespace App\Http\Requests\Members;

use Illuminate\Foundation\Http\FormRequest;

/**
 * Cards imported from a gate panel's software (App\Services\Members\
 * BadgeImport): `badges` [{member_id, badge_number}] for members of the
 * gym, one entry per member, and `new_members` [{full_name, badge_number}].
 * A card number is 1 to 20 digits without leading zeros.
 */
class BadgeImportRequest extends FormRequest
{
    public const MAX_ROWS = 5000;

    private const CARD = 'regex:/^[1-9][0-9]{0,19}$/D';

    public function authorize(): bool
    {
        return true;
    }

    /** Card numbers sent as JSON numbers become their text. */
    protected function prepareForValidation(): void
    {
        $merge = [];
        foreach (['badges', 'new_members'] as $list) {
            $rows = $this->input($list);
            if (! is_array($rows)) {
                continue;
            }
            foreach ($rows as $i => $row) {
                if (is_array($row) && is_int($row['badge_number'] ?? null)) {
                    $rows[$i]['badge_number'] = (string) $row['badge_number'];
                }
            }
            $merge[$list] = $rows;
        }
        $this->merge($merge);
    }

    /** @return array<string, mixed> */
    public function rules(): array
    {
        return [
            'badges' => 'nullable|array|max:' . self::MAX_ROWS,
            'badges.*' => 'required|array',
            'badges.*.member_id' => 'required|string|max:64|distinct',
            'badges.*.badge_number' => ['required', 'string', self::CARD],
            'new_members' => 'nullable|array|max:' . self::MAX_ROWS,
            'new_members.*' => 'required|array',
            'new_members.*.full_name' => 'required|string|max:255',
            'new_members.*.badge_number' => ['required', 'string', self::CARD],
        ];
    }

    /** @return array<string, string> */
    public function messages(): array
    {
        return [
            'badges.*.badge_number.regex' => __('badges.card_format'),
            'new_members.*.badge_number.regex' => __('badges.card_format'),
            'badges.*.member_id.distinct' => __('badges.member_twice'),
        ];
    }
}

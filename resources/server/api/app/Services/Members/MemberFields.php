<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\Gym;
use Illuminate\Support\Facades\DB;

/**
 * A member's own fields as a create or an edit gives them, put in stored
 * form and checked. The desk applies the same rules when it works offline,
 * so both must give the same values and the same field errors:
 *
 * - empty texts become null; `phone` and `guardian_phone` are stored in
 *   international form (normalisePhone) and must then have 10 characters
 *   or more ("phoneInvalid");
 * - a creation, or an edit that gives `full_name`, needs a non-blank name
 *   ("nameRequired");
 * - `date_of_birth` lies before the gym's today ("birthDateInvalid");
 * - `checkin_code` is exactly 4 digits ("checkinCodeFormat") that no other
 *   member of the gym has, in the bin or not ("checkinCodeTaken");
 * - `badge_number` loses its blanks and leading zeros and is 1 to 20 digits
 *   ("badgeNumberFormat"); no other member of the gym may hold a number that
 *   matches it as a card reader sees it (badgesMatch: equal, or the 24-bit
 *   rule), else "badgeNumberTaken".
 *
 * Every failing field is reported at once, as a 422 with `errors`.
 */
final class MemberFields
{
    /** Fields taken from a body, when present. */
    public const FIELDS = [
        'full_name', 'phone', 'gender', 'date_of_birth', 'guardian_name', 'guardian_phone',
        'license_number', 'license_expires_on', 'medical_expires_on', 'status', 'notes',
    ];

    /** The largest number a 24-bit card number (as gate panels store it) can be. */
    private const LOW_BITS = 16777216;

    /**
     * @param  array<string, mixed>  $body
     * @return array<string, mixed> the fields to store
     *
     * @throws ApiException 422 with the field errors
     */
    public function fromBody(Gym $gym, array $body, ?string $memberId = null): array
    {
        $fields = [];
        $errors = [];
        foreach (self::FIELDS as $name) {
            if (array_key_exists($name, $body)) {
                $value = $body[$name];
                $fields[$name] = is_string($value) && $value === '' ? null : $value;
            }
        }
        foreach (['phone', 'guardian_phone'] as $name) {
            if (array_key_exists($name, $fields)) {
                $fields[$name] = self::normalisePhone($fields[$name]);
                if ($fields[$name] !== null && strlen($fields[$name]) < 10) {
                    $errors[$name][] = __('members.fields.phoneInvalid');
                }
            }
        }
        if ($memberId === null || array_key_exists('full_name', $fields)) {
            $fields['full_name'] = trim((string) ($fields['full_name'] ?? ''));
            if ($fields['full_name'] === '') {
                $errors['full_name'][] = __('members.fields.nameRequired');
            }
        }
        if (($fields['date_of_birth'] ?? null) !== null && $fields['date_of_birth'] >= $gym->today()) {
            $errors['date_of_birth'][] = __('members.fields.birthDateInvalid');
        }

        if (array_key_exists('checkin_code', $body)) {
            $code = $body['checkin_code'] === null || $body['checkin_code'] === '' ? null : (string) $body['checkin_code'];
            if ($code !== null && preg_match('/^\d{4}$/D', $code) !== 1) {
                $errors['checkin_code'][] = __('members.fields.checkinCodeFormat');
            } elseif ($code !== null && $this->others($gym, $memberId)->where('checkin_code', $code)->exists()) {
                $errors['checkin_code'][] = __('members.fields.checkinCodeTaken');
            }
            $fields['checkin_code'] = $code;
        }

        if (array_key_exists('badge_number', $body)) {
            $badge = self::normaliseBadge($body['badge_number']);
            if ($badge === false) {
                $errors['badge_number'][] = __('members.fields.badgeNumberFormat');
            } elseif ($badge !== null && $this->badgeTaken($gym, $badge, $memberId)) {
                $errors['badge_number'][] = __('members.fields.badgeNumberTaken');
            }
            $fields['badge_number'] = $badge === false ? null : $badge;
        }

        if ($errors !== []) {
            throw self::invalid($errors);
        }

        return $fields;
    }

    /** @param array<string, list<string>> $errors */
    public static function invalid(array $errors): ApiException
    {
        return new ApiException(422, 'validation_failed', __('members.fields.invalid'), $errors);
    }

    /**
     * A phone number in international form: "0555 12 34 56", "555123456",
     * "00213555123456" and "+213 555 12 34 56" all give "+213555123456".
     * Null for an empty text or one without digits.
     */
    public static function normalisePhone(mixed $value): ?string
    {
        if ($value === null) {
            return null;
        }
        $text = trim((string) $value);
        $digits = preg_replace('/\D+/', '', $text) ?? '';
        if ($text === '' || $digits === '') {
            return null;
        }

        return match (true) {
            str_starts_with($text, '+') => '+' . $digits,
            str_starts_with($digits, '00') => '+' . substr($digits, 2),
            str_starts_with($digits, '213') => '+' . $digits,
            str_starts_with($digits, '0') => '+213' . substr($digits, 1),
            strlen($digits) === 9 => '+213' . $digits,
            default => '+' . $digits,
        };
    }

    /**
     * A card number as stored: blanks removed, leading zeros dropped (one
     * digit stays). Null for none; false when it is not 1 to 20 digits.
     */
    public static function normaliseBadge(mixed $value): string|false|null
    {
        if ($value === null) {
            return null;
        }
        if (! is_string($value) && ! is_int($value)) {
            return false;
        }
        $text = preg_replace('/\s+/u', '', (string) $value) ?? '';
        if ($text === '') {
            return null;
        }
        if (preg_match('/^\d{1,20}$/D', $text) !== 1) {
            return false;
        }

        return ltrim($text, '0') === '' ? '0' : ltrim($text, '0');
    }

    /**
     * Whether two card numbers name the same card: equal texts, or, both
     * being 1 to 20 digits, the smaller at most 0xFFFFFF, the larger above
     * it, and the larger's low 24 bits equal to the smaller (a card read in
     * full matches the 24-bit number a gate panel keeps, and the reverse).
     */
    public static function badgesMatch(string $a, string $b): bool
    {
        if ($a === $b) {
            return true;
        }
        if (preg_match('/^\d{1,20}$/D', $a) !== 1 || preg_match('/^\d{1,20}$/D', $b) !== 1) {
            return false;
        }
        $a = ltrim($a, '0') ?: '0';
        $b = ltrim($b, '0') ?: '0';
        if (self::compareDigits($a, $b) > 0) {
            [$a, $b] = [$b, $a];
        }
        // $a is the smaller; it fits in an int once it is at most 0xFFFFFF.
        if (strlen($a) > 8 || (int) $a >= self::LOW_BITS || self::compareDigits($b, (string) (self::LOW_BITS - 1)) <= 0) {
            return false;
        }

        return self::lowBits($b) === (int) $a;
    }

    /** -1, 0 or 1 as unsigned decimal texts without leading zeros compare. */
    private static function compareDigits(string $a, string $b): int
    {
        return strlen($a) <=> strlen($b) ?: strcmp($a, $b) <=> 0;
    }

    /** The low 24 bits of a decimal number of up to 20 digits (beyond 64 bits). */
    private static function lowBits(string $digits): int
    {
        $rest = 0;
        foreach (str_split($digits) as $digit) {
            $rest = ($rest * 10 + (int) $digit) % self::LOW_BITS;
        }

        return $rest;
    }

    private function badgeTaken(Gym $gym, string $badge, ?string $memberId): bool
    {
        foreach ($this->others($gym, $memberId)->whereNotNull('badge_number')->pluck('badge_number') as $held) {
            if (self::badgesMatch((string) $held, $badge)) {
                return true;
            }
        }

        return false;
    }

    /** The gym's other members, in the bin or not. */
    private function others(Gym $gym, ?string $memberId): \Illuminate\Database\Query\Builder
    {
        $query = DB::table('gym_members')->where('gym_id', $gym->id);

        return $memberId !== null ? $query->where('id', '!=', $memberId) : $query;
    }
}

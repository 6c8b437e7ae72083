<?php

namespace App\Support;

/**
 * Phone numbers as stored and compared: separators (blanks, dots, dashes,
 * brackets) removed, a leading "00" written as "+", and an Algerian number
 * in international form (+213 followed by nine digits) written in its
 * national form with a leading 0, so that "0555 12 34 56" and
 * "+213 555 12 34 56" are the same number.
 */
final class Phone
{
    public static function normalise(string $text): string
    {
        $phone = preg_replace('/[\s.\-()\/]+/u', '', trim($text)) ?? '';
        if (str_starts_with($phone, '00')) {
            $phone = '+' . substr($phone, 2);
        }
        if (preg_match('/^\+213(\d{9})$/', $phone, $m) === 1) {
            $phone = '0' . $m[1];
        }

        return $phone;
    }

    /** Whether a normalised number has the form of a phone number. */
    public static function isValid(string $phone): bool
    {
        return preg_match('/^\+?\d{9,15}$/', $phone) === 1;
    }
}

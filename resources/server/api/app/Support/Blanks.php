<?php

namespace App\Support;

/**
 * The blanks around what is scanned or typed at the door (a scanned text,
 * a check-in code, a card number): Unicode white space, the byte-order
 * mark some scanners send first, and the zero-width characters (U+200B,
 * U+200C, U+200D, U+2060). The desk's engine trims the same characters
 * (web/src/lib/text.ts), so that both read a code alike.
 */
final class Blanks
{
    /** The characters, as the inside of a PCRE class (with the u modifier). */
    public const CHARACTERS = '\x{0009}-\x{000D}\x{0020}\x{0085}\x{00A0}\x{1680}\x{2000}-\x{200D}\x{2028}\x{2029}\x{202F}\x{205F}\x{2060}\x{3000}\x{FEFF}';

    /** The text without blanks at either end. */
    public static function trim(string $text): string
    {
        return preg_replace('/^[' . self::CHARACTERS . ']+|[' . self::CHARACTERS . ']+$/uD', '', $text) ?? trim($text);
    }

    /** The text without any blank (a card number typed in groups). */
    public static function strip(string $text): string
    {
        return preg_replace('/[' . self::CHARACTERS . ']+/u', '', $text) ?? $text;
    }
}

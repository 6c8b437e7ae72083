<?php

namespace Tests\Feature\Members;

use App\Services\Members\MemberFields;
use PHPUnit\Framework\TestCase;

/** The stored forms of phone and card numbers, which the desk's offline rules share. */
class MemberFieldsTest extends TestCase
{
    /** @return array<string, array{?string, ?string}> */
    public static function phones(): array
    {
        return [
            'national' => ['0555 12 34 56', '+213555123456'],
            'nine digits' => ['555123456', '+213555123456'],
            'with 00' => ['00213 555-12-34-56', '+213555123456'],
            'with the country code only' => ['213555123456', '+213555123456'],
            'international' => ['+33 6 12 34 56 78', '+33612345678'],
            'foreign with 00' => ['0033612345678', '+33612345678'],
            'other digits' => ['12345', '+12345'],
            'no digits' => [' - ', null],
            'empty' => ['', null],
        ];
    }

    /** @dataProvider phones */
    public function test_phone_numbers_are_stored_in_international_form(string $typed, ?string $stored): void
    {
        $this->assertSame($stored, MemberFields::normalisePhone($typed));
    }

    /** @return array<string, array{string, string, bool}> */
    public static function cards(): array
    {
        return [
            'equal' => ['123', '123', true],
            'full read of a 24-bit number' => ['123', '16777339', true],
            'the reverse' => ['16777339', '123', true],
            'another card in the low bits' => ['124', '16777339', false],
            'leading zero is another text, not a larger number' => ['0123', '123', false],
            'both above 24 bits' => ['16777339', '33554555', false],
            'a 20-digit read, beyond 64 bits' => ['9999999', '18446744073719551615', true],
            'not digits' => ['12a', '12a', true],
        ];
    }

    /** @dataProvider cards */
    public function test_card_numbers_match_equal_or_by_their_low_24_bits(string $a, string $b, bool $match): void
    {
        $this->assertSame($match, MemberFields::badgesMatch($a, $b));
    }

    public function test_card_numbers_lose_blanks_and_leading_zeros(): void
    {
        $this->assertSame('123', MemberFields::normaliseBadge(' 00 123 '));
        $this->assertSame('0', MemberFields::normaliseBadge('000'));
        $this->assertNull(MemberFields::normaliseBadge('  '));
        $this->assertFalse(MemberFields::normaliseBadge('12-34'));
    }
}

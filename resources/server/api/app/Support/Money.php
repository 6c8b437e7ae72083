<?php

namespace App\Support;

use Illuminate\Contracts\Database\Eloquent\CastsAttributes;
use InvalidArgumentException;

/**
 * Amounts of money. Arithmetic is done in whole cents (integers), never in
 * floating point; columns hold decimal(12, 2) texts; the API answers JSON
 * numbers (3000, 1500.5).
 *
 * Also a model cast: `'price' => Money::class` reads a column as the JSON
 * number and writes any amount (number, numeric text) as a two-decimal text.
 */
final class Money implements CastsAttributes
{
    /** The amount in cents, rounded half away from zero to the nearest cent. */
    public static function cents(mixed $value): int
    {
        if ($value === null || $value === '') {
            return 0;
        }
        if (is_int($value)) {
            return $value * 100;
        }
        if (is_float($value)) {
            return (int) round($value * 100);
        }
        if (is_string($value) && preg_match('/^\s*(-?)(\d*)(?:\.(\d*))?\s*$/', $value, $m) === 1 && ($m[2] !== '' || ($m[3] ?? '') !== '')) {
            // Exact for decimal texts: "1234.565" is 123457 cents, whatever binary floats make of it.
            $fraction = str_pad($m[3] ?? '', 3, '0');
            $cents = (int) ($m[2] === '' ? 0 : $m[2]) * 100 + (int) substr($fraction, 0, 2);
            if ((int) $fraction[2] >= 5) {
                $cents++;
            }

            return $m[1] === '-' ? -$cents : $cents;
        }
        if (is_numeric($value)) {
            return (int) round(((float) $value) * 100);
        }

        throw new InvalidArgumentException('Not an amount of money.');
    }

    /** The JSON number of an amount in cents: 300000 gives 3000, 150050 gives 1500.5. */
    public static function value(int $cents): float|int
    {
        return $cents % 100 === 0 ? intdiv($cents, 100) : $cents / 100;
    }

    /** The column text of an amount in cents: 150050 gives "1500.50". */
    public static function column(int $cents): string
    {
        $sign = $cents < 0 ? '-' : '';
        $cents = abs($cents);

        return sprintf('%s%d.%02d', $sign, intdiv($cents, 100), $cents % 100);
    }

    public function get($model, string $key, $value, array $attributes): float|int|null
    {
        return $value === null ? null : self::value(self::cents($value));
    }

    public function set($model, string $key, $value, array $attributes): ?string
    {
        return $value === null ? null : self::column(self::cents($value));
    }
}

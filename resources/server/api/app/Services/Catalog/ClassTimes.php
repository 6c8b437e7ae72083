<?php

namespace App\Services\Catalog;

/**
 * Times of the day written "HH:MM" on a 24-hour clock, zero-padded
 * ("09:00", never "9:00"), from "00:00" to "23:59". Only in that form do two
 * times compare correctly as texts, so a slot is checked for the form first
 * and only then for its end coming after its start.
 */
final class ClassTimes
{
    public const DAYS = [0, 1, 2, 3, 4, 5, 6];

    public static function isTime(mixed $value): bool
    {
        return is_string($value) && preg_match('/^(?:[01][0-9]|2[0-3]):[0-5][0-9]$/D', $value) === 1;
    }

    /**
     * Why a list of class times {day, start, end} (or, without days, of time
     * slots {start, end}) is refused: "format" when an entry is not of the
     * form, "order" when one ends at or before its start, else null.
     *
     * @param  array<mixed>  $entries
     */
    public static function problem(array $entries, bool $withDay): ?string
    {
        $order = false;
        foreach ($entries as $entry) {
            if (! is_array($entry) || ! self::isTime($entry['start'] ?? null) || ! self::isTime($entry['end'] ?? null)) {
                return 'format';
            }
            if ($withDay && ! self::isDay($entry['day'] ?? null)) {
                return 'format';
            }
            $order = $order || strcmp($entry['end'], $entry['start']) <= 0;
        }

        return $order ? 'order' : null;
    }

    /**
     * The entries as stored: only their day (an integer), start and end.
     *
     * @param  array<array<string, mixed>>  $entries
     * @return list<array<string, mixed>>
     */
    public static function clean(array $entries, bool $withDay): array
    {
        return array_values(array_map(
            static fn (array $e): array => ($withDay ? ['day' => (int) $e['day']] : []) + ['start' => $e['start'], 'end' => $e['end']],
            $entries
        ));
    }

    private static function isDay(mixed $day): bool
    {
        if (is_string($day) && preg_match('/^[0-6]$/D', $day) === 1) {
            return true;
        }

        return is_int($day) && in_array($day, self::DAYS, true);
    }
}

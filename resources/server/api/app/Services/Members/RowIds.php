<?php

namespace App\Services\Members;

/**
 * Ids that the desk makes for the rows it creates (so that an offline
 * change and its later replay name the same rows): UUID texts, kept in
 * lower case.
 */
final class RowIds
{
    /** The given id in stored form, or null when none or not a UUID. */
    public static function given(mixed $value): ?string
    {
        if (! is_string($value) || preg_match('/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/iD', $value) !== 1) {
            return null;
        }

        return strtolower($value);
    }
}

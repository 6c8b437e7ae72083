<?php

namespace App\Support;

use Illuminate\Database\Query\Builder;

/**
 * Searches for a typed text inside a column. The text's own "%", "_" and
 * "\" are taken as they are (escaped, with "\" named as the escape in the
 * condition), so that "a_b" finds "Sara_B" and not "Sarab".
 */
final class Like
{
    /** The LIKE pattern that finds the text anywhere in a value. */
    public static function containing(string $text): string
    {
        return '%' . addcslashes($text, '\\%_') . '%';
    }

    /**
     * Keeps the rows whose column holds the text; with $or, as one more
     * alternative to the conditions already there. The column (or an
     * expression on it) is written by the caller's code, never taken from
     * the request.
     */
    public static function where(Builder $query, string $column, string $text, bool $or = false): Builder
    {
        return $query->whereRaw("$column like ? escape '\\'", [self::containing($text)], $or ? 'or' : 'and');
    }
}

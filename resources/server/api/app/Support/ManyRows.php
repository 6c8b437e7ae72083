<?php

namespace App\Support;

use Illuminate\Support\Facades\DB;

/**
 * Thousands of rows written at once (a terminal's upload: its claims,
 * alerts and visits). The statements are the query builder's own
 * (its grammar's multi-row insert, for every database), but the values
 * are bound as they are: the builder's insert flattens and cleans every
 * value through collections, which on that many rows costs more than the
 * database's work. The rows hold plain values (texts, numbers, null), the
 * same columns in the same order.
 */
final class ManyRows
{
    /** Rows in one statement: a few thousand values, within every database's limit. */
    public const CHUNK = 400;

    /** @param list<array<string, string|int|float|bool|null>> $rows */
    public static function insert(string $table, array $rows): void
    {
        $query = DB::table($table);
        $statements = [];
        foreach (array_chunk($rows, self::CHUNK) as $chunk) {
            $bindings = [];
            foreach ($chunk as $row) {
                foreach ($row as $value) {
                    $bindings[] = $value;
                }
            }
            // The same statement for every full group.
            $sql = $statements[count($chunk)] ??= $query->getGrammar()->compileInsert($query, $chunk);
            $query->getConnection()->insert($sql, $bindings);
        }
    }
}

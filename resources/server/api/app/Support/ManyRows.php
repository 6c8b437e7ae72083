<?php

namespace App\Support;

use Illuminate\Database\Connection;
use Illuminate\Database\Query\Expression;
use Illuminate\Database\QueryException;
use Illuminate\Support\Facades\DB;
use PDOException;
use PDOStatement;

/**
 * Thousands of rows written at once (a terminal's upload: its claims,
 * alerts and visits). The statements are the query builder's own (its
 * grammar's multi-row insert and update, for every database), but they
 * are prepared once and run again for every group of rows, with the values
 * bound as they are: the builder prepares each statement anew and flattens
 * and cleans every value through collections, which on that many rows
 * costs more than the database's work. Rows hold plain values (texts,
 * integers, floats, null), in the order of the columns; a failure is the
 * builder's QueryException.
 */
final class ManyRows
{
    /** Values bound to one statement at most: well within SQLite's limit (32766) and PostgreSQL's (65535). */
    private const VALUES = 8000;

    private Connection $connection;

    private int $perStatement;

    private ?PDOStatement $full = null;

    private string $fullSql = '';

    /** @var list<list<string|int|float|null>> the rows held */
    private array $rows = [];

    /** @param list<string> $columns */
    public function __construct(private string $table, private array $columns)
    {
        $this->connection = DB::connection();
        $this->perStatement = max(1, intdiv(self::VALUES, count($columns)));
    }

    /** Rows of the same columns in the same order, each a map from column to value. */
    public static function insert(string $table, array $rows): void
    {
        if ($rows === []) {
            return;
        }
        $writer = new self($table, array_keys($rows[array_key_first($rows)]));
        foreach ($rows as $row) {
            $writer->add(array_values($row));
        }
        $writer->flush();
    }

    /**
     * Holds a row (its values in the order of the columns) and writes the
     * rows held once they fill a statement.
     *
     * @param  list<string|int|float|null>  $row
     */
    public function add(array $row): void
    {
        $this->rows[] = $row;
        if (count($this->rows) === $this->perStatement) {
            if ($this->full === null) {
                $this->fullSql = $this->insertSql($this->perStatement);
                $this->full = $this->connection->getPdo()->prepare($this->fullSql);
            }
            $values = array_merge(...$this->rows);
            $this->rows = [];
            self::run($this->connection, $this->full, $this->fullSql, $values);
        }
    }

    /** Writes the rows held. */
    public function flush(): void
    {
        if ($this->rows === []) {
            return;
        }
        $sql = $this->insertSql(count($this->rows));
        $values = array_merge(...$this->rows);
        $this->rows = [];
        self::run($this->connection, $this->connection->getPdo()->prepare($sql), $sql, $values);
    }

    /**
     * Runs one update for each row: `$set` names the columns set, each to
     * its value in the row or to the builder expression given for it (its
     * `?` taken from the row in turn), `$keys` the columns the rows are
     * found by; a row holds the values of `$set` and then those of `$keys`.
     *
     * @param  array<string, ?Expression>  $set  column to null (set to the row's value) or an expression
     * @param  list<string>  $keys
     * @param  iterable<list<string|int|float|null>>  $rows
     */
    public static function update(string $table, array $set, array $keys, iterable $rows): void
    {
        $query = DB::table($table);
        foreach ($keys as $key) {
            // The value is the row's: only the statement is compiled here.
            $query->where($key, '=', '');
        }
        $sql = $query->getGrammar()->compileUpdate($query, array_map(static fn (?Expression $e): Expression|string => $e ?? '', $set));
        $connection = $query->getConnection();
        $statement = null;
        foreach ($rows as $row) {
            $statement ??= $connection->getPdo()->prepare($sql);
            self::run($connection, $statement, $sql, $row);
        }
    }

    /** The grammar's insert of that many rows. */
    private function insertSql(int $rows): string
    {
        $query = $this->connection->table($this->table);

        return $query->getGrammar()->compileInsert($query, array_fill(0, $rows, array_fill_keys($this->columns, null)));
    }

    /** @param list<string|int|float|null> $values */
    private static function run(Connection $connection, PDOStatement $statement, string $sql, array $values): void
    {
        $start = microtime(true);
        try {
            $statement->execute($values);
        } catch (PDOException $e) {
            throw new QueryException($sql, $values, $e);
        }
        $connection->recordsHaveBeenModified();
        $connection->logQuery($sql, $values, round((microtime(true) - $start) * 1000, 2));
    }
}

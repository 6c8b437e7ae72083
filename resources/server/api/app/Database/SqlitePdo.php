<?php

namespace App\Database;

use PDO;

/**
 * A PDO handle whose transactions begin with a chosen statement such as
 * "BEGIN IMMEDIATE", so that a writer takes the database's write lock when
 * its transaction starts instead of failing on its first write while another
 * process writes. Commit and roll back are issued as statements to match.
 */
class SqlitePdo extends PDO
{
    private string $beginStatement = 'BEGIN';

    private bool $open = false;

    public function setBeginStatement(string $statement): void
    {
        $this->beginStatement = $statement;
    }

    public function beginTransaction(): bool
    {
        if ($this->open) {
            throw new \PDOException('There is already an active transaction');
        }
        $this->exec($this->beginStatement);
        $this->open = true;

        return true;
    }

    public function commit(): bool
    {
        if (! $this->open) {
            throw new \PDOException('There is no active transaction');
        }
        $this->exec('COMMIT');
        $this->open = false;

        return true;
    }

    public function rollBack(): bool
    {
        if (! $this->open) {
            throw new \PDOException('There is no active transaction');
        }
        $this->open = false;
        $this->exec('ROLLBACK');

        return true;
    }

    public function inTransaction(): bool
    {
        return $this->open;
    }
}

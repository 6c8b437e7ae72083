<?php

namespace App\Database;

use Illuminate\Database\Connectors\SQLiteConnector as BaseConnector;
use InvalidArgumentException;
use PDO;

/**
 * Opens SQLite connections with the settings of the "sqlite" connection:
 * busy_timeout (milliseconds), journal_mode, synchronous and
 * transaction_mode (DEFERRED, IMMEDIATE or EXCLUSIVE). A database file that
 * does not exist yet is created when its folder exists, so that the first
 * migration of a new installation starts from nothing.
 */
class SqliteConnector extends BaseConnector
{
    private const JOURNAL_MODES = ['delete', 'truncate', 'persist', 'memory', 'wal', 'off'];

    private const SYNCHRONOUS = ['off', 'normal', 'full', 'extra'];

    private const TRANSACTION_MODES = ['DEFERRED', 'IMMEDIATE', 'EXCLUSIVE'];

    private string $beginStatement = 'BEGIN';

    public function connect(array $config)
    {
        $file = (string) $config['database'];
        if ($file !== ':memory:' && ! file_exists($file) && is_dir(dirname($file))) {
            touch($file);
        }

        $mode = strtoupper(trim((string) ($config['transaction_mode'] ?? '')));
        if ($mode === '') {
            $mode = 'DEFERRED';
        }
        if (! in_array($mode, self::TRANSACTION_MODES, true)) {
            throw new InvalidArgumentException("Unknown SQLite transaction mode [{$mode}].");
        }
        $this->beginStatement = $mode === 'DEFERRED' ? 'BEGIN' : "BEGIN {$mode}";

        $pdo = parent::connect($config);

        if (($timeout = $config['busy_timeout'] ?? null) !== null && $timeout !== '') {
            $pdo->exec('PRAGMA busy_timeout = ' . max(0, (int) $timeout));
        }
        if (($journal = $this->pragmaValue($config, 'journal_mode', self::JOURNAL_MODES)) !== null) {
            $pdo->exec("PRAGMA journal_mode = {$journal}");
        }
        if (($synchronous = $this->pragmaValue($config, 'synchronous', self::SYNCHRONOUS)) !== null) {
            $pdo->exec("PRAGMA synchronous = {$synchronous}");
        }

        return $pdo;
    }

    protected function createPdoConnection($dsn, $username, $password, $options)
    {
        if ($this->beginStatement === 'BEGIN') {
            return new PDO($dsn, $username, $password, $options);
        }

        $pdo = new SqlitePdo($dsn, $username, $password, $options);
        $pdo->setBeginStatement($this->beginStatement);

        return $pdo;
    }

    private function pragmaValue(array $config, string $key, array $allowed): ?string
    {
        $value = strtolower(trim((string) ($config[$key] ?? '')));
        if ($value === '') {
            return null;
        }
        if (! in_array($value, $allowed, true)) {
            throw new InvalidArgumentException("Unknown SQLite {$key} [{$value}].");
        }

        return $value;
    }
}

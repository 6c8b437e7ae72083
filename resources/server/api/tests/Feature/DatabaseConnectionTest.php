<?php

namespace Tests\Feature;

use Illuminate\Support\Facades\DB;
use PDO;
use PDOException;
use RuntimeException;
use Tests\Support\Files;
use Tests\TestCase;

class DatabaseConnectionTest extends TestCase
{
    private string $dir;

    protected function setUp(): void
    {
        parent::setUp();
        $this->dir = Files::tempDir('tarvo-db-');
    }

    protected function tearDown(): void
    {
        DB::purge('sqlite');
        Files::remove($this->dir);
        parent::tearDown();
    }

    private function connectTo(string $file, string $transactionMode): void
    {
        config(['database.connections.sqlite' => [
            'driver' => 'sqlite',
            'database' => $file,
            'prefix' => '',
            'foreign_key_constraints' => true,
            'busy_timeout' => '15000',
            'journal_mode' => 'wal',
            'synchronous' => 'normal',
            'transaction_mode' => $transactionMode,
        ]]);
        DB::purge('sqlite');
    }

    public function test_connection_settings_are_applied_and_a_missing_file_is_created(): void
    {
        $file = $this->dir . '/new.sqlite';
        $this->connectTo($file, 'IMMEDIATE');

        $this->assertSame(15000, (int) DB::selectOne('PRAGMA busy_timeout')->timeout);
        $this->assertSame('wal', DB::selectOne('PRAGMA journal_mode')->journal_mode);
        $this->assertSame(1, (int) DB::selectOne('PRAGMA synchronous')->synchronous);
        $this->assertSame(1, (int) DB::selectOne('PRAGMA foreign_keys')->foreign_keys);
        $this->assertFileExists($file);
    }

    /** @return array<string, array{string, bool}> */
    public static function transactionModes(): array
    {
        return [
            'IMMEDIATE takes the write lock at the start' => ['IMMEDIATE', true],
            'DEFERRED waits for the first write' => ['DEFERRED', false],
        ];
    }

    /** @dataProvider transactionModes */
    public function test_transaction_mode_decides_when_the_write_lock_is_taken(string $mode, bool $locked): void
    {
        $file = $this->dir . '/lock.sqlite';
        $this->connectTo($file, $mode);
        DB::statement('CREATE TABLE t (v INTEGER)');
        $other = new PDO('sqlite:' . $file);
        $other->exec('PRAGMA busy_timeout = 0');

        $otherGotLock = DB::transaction(function () use ($other): bool {
            DB::select('SELECT count(*) FROM t');
            try {
                $other->exec('BEGIN IMMEDIATE');
                $other->exec('ROLLBACK');

                return true;
            } catch (PDOException) {
                return false;
            }
        });

        $this->assertSame(! $locked, $otherGotLock);
    }

    public function test_immediate_transactions_commit_roll_back_and_nest(): void
    {
        $this->connectTo($this->dir . '/tx.sqlite', 'IMMEDIATE');
        DB::statement('CREATE TABLE t (v INTEGER)');

        DB::transaction(function (): void {
            DB::insert('INSERT INTO t VALUES (1)');
            try {
                DB::transaction(function (): void {
                    DB::insert('INSERT INTO t VALUES (2)');
                    throw new RuntimeException('inner');
                });
            } catch (RuntimeException) {
            }
        });
        try {
            DB::transaction(function (): void {
                DB::insert('INSERT INTO t VALUES (3)');
                throw new RuntimeException('outer');
            });
        } catch (RuntimeException) {
        }

        $this->assertSame([1], array_map(fn ($r) => (int) $r->v, DB::select('SELECT v FROM t ORDER BY v')));
        $this->assertSame(0, DB::transactionLevel());
    }
}

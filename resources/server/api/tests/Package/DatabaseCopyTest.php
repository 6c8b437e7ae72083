<?php

namespace Tests\Package;

use PDO;
use PHPUnit\Framework\TestCase;
use Tests\Support\GymPc;

class DatabaseCopyTest extends TestCase
{
    private GymPc $pc;

    private string $script;

    protected function setUp(): void
    {
        $this->pc = GymPc::create();
        $this->script = require $this->pc->api . '/scripts/copy-database.php';
    }

    protected function tearDown(): void
    {
        $this->pc->remove();
    }

    private function liveDatabase(): PDO
    {
        $db = new PDO('sqlite:' . $this->pc->database());
        $db->exec('PRAGMA journal_mode = wal');
        $db->exec('CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT)');
        $db->exec("INSERT INTO members (name) VALUES ('Amina'), ('Yacine')");

        return $db;
    }

    public function test_copy_is_consistent_while_another_connection_is_writing(): void
    {
        $live = $this->liveDatabase();
        $live->exec('BEGIN IMMEDIATE');
        $live->exec("INSERT INTO members (name) VALUES ('not committed')");
        $target = $this->pc->data . "/Tarvo Backups/O'Neil/tarvo-2025-01-09.sqlite";
        mkdir(dirname($target), 0777, true);

        $result = $this->pc->run(['-r', $this->script, '--', $target]);
        $live->exec('ROLLBACK');

        $this->assertSame(0, $result->code, $result->output());
        $copy = new PDO('sqlite:' . $target);
        $this->assertSame('ok', $copy->query('PRAGMA integrity_check')->fetchColumn());
        $this->assertSame(['Amina', 'Yacine'], $copy->query('SELECT name FROM members ORDER BY id')->fetchAll(PDO::FETCH_COLUMN));
    }

    /** @return array<string, array{bool, ?string, bool}> */
    public static function refusals(): array
    {
        return [
            'no database file' => [false, 'copy.sqlite', false],
            'no target argument' => [true, null, false],
            'target already exists' => [true, 'copy.sqlite', true],
        ];
    }

    /** @dataProvider refusals */
    public function test_copy_fails_instead_of_writing_a_wrong_copy(bool $withDatabase, ?string $target, bool $targetExists): void
    {
        if ($withDatabase) {
            $this->liveDatabase();
        }
        $args = ['-r', $this->script, '--'];
        if ($target !== null) {
            $target = $this->pc->data . '/' . $target;
            if ($targetExists) {
                file_put_contents($target, 'older copy');
            }
            $args[] = $target;
        }

        $result = $this->pc->run($args);

        $this->assertNotSame(0, $result->code, $result->output());
        $this->assertSame($withDatabase, is_file($this->pc->database()), 'the live database is never created by the copy');
        if ($target !== null) {
            $this->assertSame($targetExists ? 'older copy' : false, @file_get_contents($target));
        }
    }
}

<?php

namespace Tests\Feature;

use App\Database\Tables;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Tests\TestCase;

class SchemaTest extends TestCase
{
    use RefreshDatabase;

    public function test_the_table_list_names_every_table_after_the_tables_it_refers_to(): void
    {
        $tables = DB::table('sqlite_master')
            ->where('type', 'table')
            ->where('name', 'not like', 'sqlite_%')
            ->where('name', '!=', 'migrations')
            ->pluck('name')->all();

        $this->assertEqualsCanonicalizing($tables, Tables::ALL);
        $position = array_flip(Tables::ALL);
        foreach (Tables::ALL as $table) {
            foreach (DB::select("PRAGMA foreign_key_list($table)") as $key) {
                $this->assertLessThan($position[$table], $position[$key->table], "$table refers to {$key->table}");
            }
        }
    }
}

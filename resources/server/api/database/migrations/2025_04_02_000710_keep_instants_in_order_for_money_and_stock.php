<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Schema;

/**
 * Order within one second, where it decides a figure:
 *
 * - the instants of payments, refunds, cash sessions, stock movements and
 *   debts are kept to the millisecond. SQLite keeps any precision in its
 *   text; PostgreSQL's timestamp(0) would round them, so there the columns
 *   become timestamp(3) (existing values unchanged);
 * - stock movements and debts get `seq`, 1, 2, 3… per gym in the order
 *   they are recorded. Existing rows are numbered in the order they sort
 *   now (instant, then id).
 */
return new class extends Migration
{
    private const MILLISECONDS = [
        'payments' => ['paid_at', 'refunded_at', 'created_at', 'updated_at'],
        'cash_sessions' => ['opened_at', 'closed_at', 'created_at', 'updated_at'],
        'shop_refunds' => ['created_at', 'updated_at'],
        'stock_movements' => ['created_at', 'updated_at'],
        'debts' => ['settled_at', 'created_at', 'updated_at'],
    ];

    private const NUMBERED = ['stock_movements', 'debts'];

    public function up(): void
    {
        $this->setPrecision(3);

        foreach (self::NUMBERED as $table) {
            Schema::table($table, static function (Blueprint $t): void {
                $t->unsignedBigInteger('seq')->nullable();
            });
            $this->numberExistingRows($table);
            Schema::table($table, static function (Blueprint $t) use ($table): void {
                $t->index(['gym_id', 'seq'], "{$table}_gym_seq_index");
            });
        }
    }

    public function down(): void
    {
        foreach (self::NUMBERED as $table) {
            Schema::table($table, static function (Blueprint $t) use ($table): void {
                $t->dropIndex("{$table}_gym_seq_index");
                $t->dropColumn('seq');
            });
        }
        $this->setPrecision(0);
    }

    private function setPrecision(int $digits): void
    {
        // Only PostgreSQL fixes a precision; SQLite stores the text as given.
        if (DB::connection()->getDriverName() !== 'pgsql') {
            return;
        }
        foreach (self::MILLISECONDS as $table => $columns) {
            foreach ($columns as $column) {
                DB::statement("alter table \"{$table}\" alter column \"{$column}\" type timestamp({$digits}) without time zone");
            }
        }
    }

    private function numberExistingRows(string $table): void
    {
        $gym = null;
        $seq = 0;
        $rows = DB::table($table)->orderBy('gym_id')->orderBy('created_at')->orderBy('id')->select(['id', 'gym_id']);
        foreach ($rows->cursor() as $row) {
            if ($row->gym_id !== $gym) {
                $gym = $row->gym_id;
                $seq = 0;
            }
            DB::table($table)->where('id', $row->id)->update(['seq' => ++$seq]);
        }
    }
};

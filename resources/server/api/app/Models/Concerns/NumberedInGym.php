<?php

namespace App\Models\Concerns;

use Illuminate\Support\Facades\DB;

/**
 * Rows of a gym numbered 1, 2, 3… in the order they are recorded (the `seq`
 * column), the tie-breaker of rows made within the same millisecond: stock
 * movements list in the order their "stock after" was worked out, debts
 * are paid oldest first in the order they arose.
 *
 * A new row takes one more than the gym's highest; inside a transaction
 * the gym's row is locked first so that two desks take turns (on
 * PostgreSQL; SQLite lets one writer in at a time anyway). Sort on the
 * instant first, then `seq`, then the id.
 */
trait NumberedInGym
{
    public static function bootNumberedInGym(): void
    {
        static::creating(static function (self $model): void {
            if ($model->seq === null && $model->gym_id !== null) {
                $model->seq = self::nextSeq($model->getTable(), (int) $model->gym_id);
            }
        });
    }

    private static function nextSeq(string $table, int $gymId): int
    {
        if (DB::transactionLevel() > 0) {
            DB::table('gyms')->where('id', $gymId)->lockForUpdate()->value('id');
        }

        return 1 + (int) DB::table($table)->where('gym_id', $gymId)->max('seq');
    }
}

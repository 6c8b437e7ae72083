<?php

namespace App\Services\Shop;

use App\Models\Gym;
use Illuminate\Support\Facades\DB;

/**
 * The running numbers of a gym's shop records: 1, 2, 3… in the order they
 * are recorded, one series per table (orders, deliveries). Call next() or
 * nextIn() inside the transaction that writes the row: it locks the gym's
 * row first, so two desks recording at once take turns (on PostgreSQL;
 * SQLite lets one writer in at a time anyway), and the unique index on
 * (gym_id, number) stops any duplicate that slips past.
 */
final class OrderNumbers
{
    /** The next shop order number. */
    public static function next(Gym $gym): int
    {
        return self::nextIn($gym, 'shop_orders');
    }

    /** The next number of a table numbered per gym (a `number` column beside `gym_id`). */
    public static function nextIn(Gym $gym, string $table): int
    {
        DB::table('gyms')->where('id', $gym->id)->lockForUpdate()->value('id');

        return 1 + (int) DB::table($table)->where('gym_id', $gym->id)->max('number');
    }
}

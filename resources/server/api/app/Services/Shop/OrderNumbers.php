<?php

namespace App\Services\Shop;

use App\Models\Gym;
use Illuminate\Support\Facades\DB;

/**
 * The numbers of a gym's shop orders: 1, 2, 3… in the order they are
 * recorded. Call next() inside the transaction that writes the order: it
 * locks the gym's row first, so two desks recording at once take turns
 * (on PostgreSQL; SQLite lets one writer in at a time anyway), and the
 * unique index on (gym_id, number) stops any duplicate that slips past.
 */
final class OrderNumbers
{
    public static function next(Gym $gym): int
    {
        DB::table('gyms')->where('id', $gym->id)->lockForUpdate()->value('id');

        return 1 + (int) DB::table('shop_orders')->where('gym_id', $gym->id)->max('number');
    }
}

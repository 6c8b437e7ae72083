<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Instant;
use App\Support\Money;
use Illuminate\Database\Eloquent\Model;

/** A day of the cash drawer, from its opening float to its count. */
class CashSession extends Model
{
    use HasUuidKey;

    /** Instants to the millisecond (Instant). */
    protected $dateFormat = Instant::FORMAT;

    protected $guarded = [];

    protected $casts = [
        'opened_by' => 'integer',
        'closed_by' => 'integer',
        'open_gym_id' => 'integer',
        'opening_float' => Money::class,
        'expected_cash' => Money::class,
        'counted_cash' => Money::class,
        'difference' => Money::class,
        'opened_at' => 'datetime',
        'closed_at' => 'datetime',
    ];
}

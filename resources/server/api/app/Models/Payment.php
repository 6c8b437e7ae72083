<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Instant;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * Money the gym received. A refunded payment stays, marked refunded, out of
 * the revenue. source: membership | debt | drop_in | shop | other.
 */
class Payment extends Model
{
    use HasFactory;
    use HasUuidKey;

    public const SUCCEEDED = 'succeeded';

    public const REFUNDED = 'refunded';

    /** Instants to the millisecond (Instant). */
    protected $dateFormat = Instant::FORMAT;

    protected $guarded = [];

    protected $casts = [
        'amount' => Money::class,
        'recorded_by' => 'integer',
        'paid_at' => 'datetime',
        'refunded_at' => 'datetime',
    ];
}

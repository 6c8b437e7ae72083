<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Models\Concerns\NumberedInGym;
use App\Support\Instant;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * Money a member owes: amount, what was paid on it, and what remains.
 * Settled (settled_at set) once nothing remains.
 */
class Debt extends Model
{
    use HasFactory;
    use HasUuidKey;
    use NumberedInGym;

    /** Instants to the millisecond (Instant). */
    protected $dateFormat = Instant::FORMAT;

    protected $guarded = [];

    protected $casts = [
        'seq' => 'integer',
        'amount' => Money::class,
        'paid_amount' => Money::class,
        'remaining' => Money::class,
        'created_by' => 'integer',
        'settled_at' => 'datetime',
    ];
}

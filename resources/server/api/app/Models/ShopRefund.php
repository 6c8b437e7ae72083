<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Instant;
use App\Support\Money;
use Illuminate\Database\Eloquent\Model;

/**
 * Goods brought back on a sale: their value (at the sale's prices after its
 * discount), the member's debt of that sale it canceled and the money
 * handed back (`amount`), in the sale's payment method.
 */
class ShopRefund extends Model
{
    use HasUuidKey;

    /** Instants to the millisecond (Instant). */
    protected $dateFormat = Instant::FORMAT;

    protected $guarded = [];

    protected $casts = [
        'value' => Money::class,
        'amount' => Money::class,
        'debt_canceled' => Money::class,
        'restock' => 'boolean',
        'recorded_by' => 'integer',
    ];
}

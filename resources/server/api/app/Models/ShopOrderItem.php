<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Money;
use Illuminate\Database\Eloquent\Model;

/** One line of an order, as it was sold. */
class ShopOrderItem extends Model
{
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = [
        'quantity' => 'integer',
        'refunded_quantity' => 'integer',
        'position' => 'integer',
        'unit_price' => Money::class,
        'cost_price' => Money::class,
        'total' => Money::class,
    ];
}

<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * A line of a delivery: the product's name and unit as received, the
 * quantity (grams for a product sold by weight) and the cost per unit (per
 * kg for weighed products), null when not given.
 */
class PurchaseItem extends Model
{
    use HasFactory;
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = [
        'quantity' => 'integer',
        'position' => 'integer',
        'unit_cost' => Money::class,
        'expires_on' => 'date:Y-m-d',
    ];
}

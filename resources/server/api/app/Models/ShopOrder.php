<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Money;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\HasMany;

/** A sale at the desk or an order placed in the app. */
class ShopOrder extends Model
{
    use HasUuidKey;

    public const PENDING = 'pending';

    public const COMPLETED = 'completed';

    public const CANCELED = 'canceled';

    protected $guarded = [];

    protected $casts = [
        'number' => 'integer',
        'recorded_by' => 'integer',
        'subtotal' => Money::class,
        'discount' => Money::class,
        'total' => Money::class,
        'amount_paid' => Money::class,
        'cash_received' => Money::class,
        'refunded_amount' => Money::class,
        'completed_at' => 'datetime',
        'canceled_at' => 'datetime',
    ];

    public function items(): HasMany
    {
        return $this->hasMany(ShopOrderItem::class)->orderBy('position');
    }
}

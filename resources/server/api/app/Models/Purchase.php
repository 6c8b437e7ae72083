<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\HasMany;

/** A delivery of goods: its number per gym, the supplier (name kept) and its total cost. */
class Purchase extends Model
{
    use HasFactory;
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = [
        'number' => 'integer',
        'recorded_by' => 'integer',
        'total' => Money::class,
        'received_at' => 'datetime',
    ];

    public function items(): HasMany
    {
        return $this->hasMany(PurchaseItem::class)->orderBy('position');
    }
}

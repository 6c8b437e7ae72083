<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Model;

/**
 * One change of a product's counted stock: signed, in the product's unit,
 * with the stock after it. reason: sale | purchase | refund | count |
 * damaged | expired | lost | correction | opening.
 */
class StockMovement extends Model
{
    use HasUuidKey;

    public const REASONS = ['sale', 'purchase', 'refund', 'count', 'damaged', 'expired', 'lost', 'correction', 'opening'];

    protected $guarded = [];

    protected $casts = [
        'change' => 'integer',
        'stock_after' => 'integer',
        'user_id' => 'integer',
    ];
}

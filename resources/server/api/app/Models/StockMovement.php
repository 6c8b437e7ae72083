<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Models\Concerns\NumberedInGym;
use App\Support\Instant;
use Illuminate\Database\Eloquent\Model;

/**
 * One change of a product's counted stock: signed, in the product's unit,
 * with the stock after it. reason: sale | purchase | refund | count |
 * damaged | expired | lost | correction | opening.
 */
class StockMovement extends Model
{
    use HasUuidKey;
    use NumberedInGym;

    public const REASONS = ['sale', 'purchase', 'refund', 'count', 'damaged', 'expired', 'lost', 'correction', 'opening'];

    /** Instants to the millisecond (Instant). */
    protected $dateFormat = Instant::FORMAT;

    protected $guarded = [];

    protected $casts = [
        'seq' => 'integer',
        'change' => 'integer',
        'stock_after' => 'integer',
        'user_id' => 'integer',
    ];
}

<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\SoftDeletes;

/**
 * A product of the gym's shop. unit "kg": stock and low_stock_at in whole
 * grams, prices per kg; "piece": whole pieces. stock null: not counted.
 */
class Product extends Model
{
    use HasFactory;
    use HasUuidKey;
    use SoftDeletes;

    public const PIECE = 'piece';

    public const KG = 'kg';

    public const CATEGORIES = ['supplements', 'drinks', 'snacks', 'apparel', 'accessories', 'other'];

    protected $guarded = [];

    protected $casts = [
        'price' => Money::class,
        'cost_price' => Money::class,
        'stock' => 'integer',
        'low_stock_at' => 'integer',
        'weight_presets' => 'array',
        'is_active' => 'boolean',
        'expires_on' => 'date:Y-m-d',
    ];

    public function weighed(): bool
    {
        return $this->unit === self::KG;
    }
}

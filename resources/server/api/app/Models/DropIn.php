<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/** A single session sold to a visitor; canceled when canceled_at is set. */
class DropIn extends Model
{
    use HasFactory;
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = [
        'amount' => Money::class,
        'recorded_by' => 'integer',
        'canceled_by' => 'integer',
        'occurred_at' => 'datetime',
        'canceled_at' => 'datetime',
    ];
}

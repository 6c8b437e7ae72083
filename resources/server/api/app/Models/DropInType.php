<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\SoftDeletes;

/** A kind of single session the gym sells to visitors, with its price. */
class DropInType extends Model
{
    use HasFactory;
    use HasUuidKey;
    use SoftDeletes;

    protected $guarded = [];

    protected $casts = [
        'price' => Money::class,
        'is_active' => 'boolean',
    ];
}

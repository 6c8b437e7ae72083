<?php

namespace App\Models;

use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\SoftDeletes;
use Illuminate\Support\Str;

/** A kind of single session the gym sells to visitors, with its price. */
class DropInType extends Model
{
    use HasFactory;
    use SoftDeletes;

    public $incrementing = false;

    protected $keyType = 'string';

    protected $guarded = [];

    protected $casts = [
        'price' => Money::class,
        'is_active' => 'boolean',
    ];

    protected static function booted(): void
    {
        static::creating(static function (self $type): void {
            $type->id ??= (string) Str::uuid();
        });
    }
}

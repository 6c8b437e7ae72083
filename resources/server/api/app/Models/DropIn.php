<?php

namespace App\Models;

use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Support\Str;

/** A single session sold to a visitor; canceled when canceled_at is set. */
class DropIn extends Model
{
    use HasFactory;

    public $incrementing = false;

    protected $keyType = 'string';

    protected $guarded = [];

    protected $casts = [
        'amount' => Money::class,
        'recorded_by' => 'integer',
        'canceled_by' => 'integer',
        'occurred_at' => 'datetime',
        'canceled_at' => 'datetime',
    ];

    protected static function booted(): void
    {
        static::creating(static function (self $dropIn): void {
            $dropIn->id ??= (string) Str::uuid();
        });
    }
}

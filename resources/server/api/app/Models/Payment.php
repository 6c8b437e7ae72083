<?php

namespace App\Models;

use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Support\Str;

/**
 * Money the gym received. A refunded payment stays, marked refunded, out of
 * the revenue. source: membership | debt | drop_in | shop | other.
 */
class Payment extends Model
{
    use HasFactory;

    public const SUCCEEDED = 'succeeded';

    public const REFUNDED = 'refunded';

    public $incrementing = false;

    protected $keyType = 'string';

    protected $guarded = [];

    protected $casts = [
        'amount' => Money::class,
        'recorded_by' => 'integer',
        'paid_at' => 'datetime',
        'refunded_at' => 'datetime',
    ];

    protected static function booted(): void
    {
        static::creating(static function (self $payment): void {
            $payment->id ??= (string) Str::uuid();
        });
    }
}

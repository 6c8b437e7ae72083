<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Support\Str;

/**
 * A member's visit. A voided visit (voided_at set) no longer counts.
 * method: qr | card | badge | code | manual | face | fingerprint | panel | box.
 */
class Checkin extends Model
{
    use HasFactory;

    public $incrementing = false;

    protected $keyType = 'string';

    protected $guarded = [];

    protected $casts = [
        'recorded_by' => 'integer',
        'voided_by' => 'integer',
        'occurred_at' => 'datetime',
        'voided_at' => 'datetime',
    ];

    protected static function booted(): void
    {
        static::creating(static function (self $checkin): void {
            $checkin->id ??= (string) Str::uuid();
        });
    }
}

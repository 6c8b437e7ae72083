<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * A member's visit. A voided visit (voided_at set) no longer counts.
 * method: member_qr | card | code | manual | face | nfc | biometric. A visit
 * through a gate names it in door ("gate:<gate id>") and its section.
 */
class Checkin extends Model
{
    use HasFactory;
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = [
        'recorded_by' => 'integer',
        'voided_by' => 'integer',
        'occurred_at' => 'datetime',
        'voided_at' => 'datetime',
    ];
}

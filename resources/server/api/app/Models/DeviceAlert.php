<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Model;

/** A scan a terminal accepted that was not counted as a visit (result denied | unknown_user). */
class DeviceAlert extends Model
{
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = ['scanned_at' => 'datetime'];
}

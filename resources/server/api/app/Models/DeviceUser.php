<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Model;

/**
 * A person a terminal holds, by their id on the terminal (pin); a member
 * is linked to them by gym_members.device_pin. templates: the fingerprint
 * templates the terminal reported, by finger number (0-9); biodata: its
 * other templates (faces, palms, finger veins) by "type:finger:number"
 * (App\Services\Devices\Templates).
 */
class DeviceUser extends Model
{
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = [
        'fingerprints' => 'integer',
        'has_face' => 'boolean',
        'templates' => 'array',
        'biodata' => 'array',
    ];
}

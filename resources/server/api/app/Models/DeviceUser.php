<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Model;

/**
 * A person a terminal holds, by their id on the terminal (pin); a member
 * is linked to them by gym_members.device_pin. templates: the fingerprint
 * templates the terminal reported, by finger index.
 */
class DeviceUser extends Model
{
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = [
        'fingerprints' => 'integer',
        'has_face' => 'boolean',
        'templates' => 'array',
    ];
}

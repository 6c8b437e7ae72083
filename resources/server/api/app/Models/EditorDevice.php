<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\BelongsTo;

/**
 * The editor device a gym has named (at most one per gym), as its last
 * heartbeat left it. The rules on it are App\Services\Editor\EditorDevices'.
 */
class EditorDevice extends Model
{
    use HasUuidKey;

    protected $fillable = ['gym_id', 'device_id', 'device_name', 'claimed_by', 'claimed_at', 'seen_at', 'pending', 'released'];

    protected $casts = [
        'claimed_by' => 'integer',
        'claimed_at' => 'datetime',
        'seen_at' => 'datetime',
        'pending' => 'integer',
        'released' => 'boolean',
    ];

    public function claimer(): BelongsTo
    {
        return $this->belongsTo(User::class, 'claimed_by');
    }
}

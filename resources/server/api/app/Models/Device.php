<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * A gym's fingerprint terminal, named by its serial number (unique across
 * all gyms). What it reports about itself (model, firmware, counts,
 * capacity, address, last request) is kept by App\Services\Devices\PushProtocol.
 * direction "out": scans let people out and record nothing.
 */
class Device extends Model
{
    use HasFactory;
    use HasUuidKey;

    /** A terminal polls every few seconds; silent for this long, it counts as offline. */
    public const ONLINE_SECONDS = 120;

    protected $guarded = [];

    protected $casts = [
        'last_seen_at' => 'datetime',
        'reported_users' => 'integer',
        'reported_fingerprints' => 'integer',
        'reported_faces' => 'integer',
        'fingerprint_capacity' => 'integer',
    ];

    public function isOnline(): bool
    {
        return $this->last_seen_at !== null && $this->last_seen_at->greaterThan(now()->subSeconds(self::ONLINE_SECONDS));
    }
}

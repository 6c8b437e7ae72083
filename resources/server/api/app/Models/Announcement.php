<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Support\Carbon;

/**
 * A post of a gym on its page in the members' app: a title and a text (plain
 * text, shown as such), an optional photo, a type (info, warning,
 * promotion), whether members see it, and when the members were notified
 * of it (notified_at, null while not or not yet).
 */
class Announcement extends Model
{
    use HasFactory;

    public const TYPES = ['info', 'warning', 'promotion'];

    protected $fillable = ['gym_id', 'created_by', 'title', 'body', 'type', 'image', 'is_active', 'expires_at', 'send_notification', 'notified_at'];

    protected $casts = [
        'gym_id' => 'integer',
        'created_by' => 'integer',
        'is_active' => 'boolean',
        'send_notification' => 'boolean',
        'likes_count' => 'integer',
        'expires_at' => 'datetime',
        'notified_at' => 'datetime',
    ];

    /** Whether its expiry has passed (a post without one never expires). */
    public function isExpired(): bool
    {
        return $this->expires_at !== null && $this->expires_at->lessThanOrEqualTo(Carbon::now());
    }
}

<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\BelongsTo;

/**
 * A member's request, sent from the phone app, to join a gym (gym_member_id
 * null) or to renew as one of its members (gym_member_id set), optionally
 * for a plan. The desk decides it once: approved (membership_id names the
 * membership sold) or rejected (with an optional reason); decided_by and
 * decided_at say who decided and when (App\Services\Members\SubscriptionRequests).
 */
class SubscriptionRequest extends Model
{
    use HasFactory;
    use HasUuidKey;

    public const PENDING = 'pending';

    public const APPROVED = 'approved';

    public const REJECTED = 'rejected';

    public const STATUSES = [self::PENDING, self::APPROVED, self::REJECTED];

    protected $guarded = [];

    protected $casts = [
        'user_id' => 'integer',
        'decided_by' => 'integer',
        'decided_at' => 'datetime',
    ];

    public function user(): BelongsTo
    {
        return $this->belongsTo(User::class);
    }

    public function plan(): BelongsTo
    {
        return $this->belongsTo(Plan::class)->withTrashed();
    }
}

<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Services\Members\MemberDates;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\BelongsTo;

/**
 * A membership sold to a member: its days (start_date..end_date, both
 * included, 'YYYY-MM-DD' texts), its price and what was paid, and the terms
 * copied from the plan at the sale (days, time slots, weekly limit,
 * sections), so that a later change of the plan does not change it.
 */
class Membership extends Model
{
    use HasFactory;
    use HasUuidKey;

    public const ACTIVE = 'active';

    public const EXPIRED = 'expired';

    public const CANCELED = 'canceled';

    protected $guarded = [];

    protected $casts = [
        'amount_paid' => Money::class,
        'price' => Money::class,
        'discount_amount' => Money::class,
        'sessions_total' => 'integer',
        'sessions_used' => 'integer',
        'weekly_limit' => 'integer',
        'user_id' => 'integer',
        'approved_by' => 'integer',
        'allowed_days' => 'array',
        'time_slots' => 'array',
        'section_ids' => 'array',
        'canceled_at' => 'datetime',
    ];

    protected static function booted(): void
    {
        // The member's membership dates on their row (MemberDates), in the
        // same transaction as the write.
        static::saved(static function (self $membership): void {
            if ($membership->wasRecentlyCreated || $membership->wasChanged(MemberDates::SOURCES)) {
                MemberDates::refresh((int) $membership->gym_id, array_values(array_filter(
                    [$membership->gym_member_id, $membership->getOriginal('gym_member_id')],
                    'is_string'
                )));
            }
        });
        static::deleted(static function (self $membership): void {
            MemberDates::refresh((int) $membership->gym_id, [$membership->gym_member_id]);
        });
    }

    public function member(): BelongsTo
    {
        return $this->belongsTo(Member::class, 'gym_member_id');
    }

    public function plan(): BelongsTo
    {
        return $this->belongsTo(Plan::class)->withTrashed();
    }

    public function group(): BelongsTo
    {
        return $this->belongsTo(Group::class)->withTrashed();
    }

    /** Whether its sessions are all used (never for an unlimited one). */
    public function exhausted(): bool
    {
        return $this->sessions_total !== null && $this->sessions_used >= $this->sessions_total;
    }

    /** Whether it lets the member in on a day: active, within its days, sessions left. */
    public function activeOn(string $day): bool
    {
        return $this->status === self::ACTIVE && $this->start_date <= $day && $day <= $this->end_date && ! $this->exhausted();
    }
}

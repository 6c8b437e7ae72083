<?php

namespace App\Services\Members;

use App\Models\Membership;
use App\Support\GymClock;
use App\Support\Money;

/**
 * A membership as the pages show it, on the gym's today:
 * - days_remaining: whole days from today to the end (0 on the last day and
 *   after it);
 * - sessions_remaining: null for unlimited, else what is left (never below 0);
 * - is_expiring_soon: active today and ending at most 7 days after today;
 * - is_upcoming: active and starting after today.
 */
final class MembershipSummary
{
    public const EXPIRING_DAYS = 7;

    /** @param array<string, string> $planNames plan id to name (deleted plans included) */
    public static function of(Membership $membership, string $today, array $planNames = []): array
    {
        $planId = $membership->plan_id;
        $planName = $planId !== null ? ($planNames[$planId] ?? $membership->plan?->name) : null;
        $active = $membership->activeOn($today);
        $total = $membership->sessions_total;

        return [
            'id' => $membership->id,
            'plan' => $planId !== null ? ['id' => $planId, 'name' => $planName] : null,
            'group_id' => $membership->group_id,
            'start_date' => $membership->start_date,
            'end_date' => $membership->end_date,
            'status' => $membership->status,
            'days_remaining' => max(0, GymClock::daysBetween($today, $membership->end_date)),
            'sessions_remaining' => $total === null ? null : max(0, $total - $membership->sessions_used),
            'sessions_total' => $total,
            'sessions_used' => $membership->sessions_used,
            'is_expiring_soon' => $active && $membership->end_date <= GymClock::addDays($today, self::EXPIRING_DAYS),
            'is_upcoming' => $membership->status === Membership::ACTIVE && $membership->start_date > $today,
            'price' => Money::value(Money::cents($membership->price)),
            'amount_paid' => Money::value(Money::cents($membership->amount_paid)),
            'created_at' => $membership->created_at?->toIso8601ZuluString(),
        ];
    }
}

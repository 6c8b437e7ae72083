<?php

namespace App\Services\Members;

use App\Models\Membership;
use App\Support\GymClock;
use App\Support\Money;

/**
 * A membership as the pages show it, on the gym's today (the desk's offline
 * view answers the same fields by the same rules):
 * - is_active: it lets the member in today (status active, start <= today
 *   <= end, sessions not used up);
 * - days_remaining: 0 when the end is before today, else the days from
 *   today to the end (0 on the last day);
 * - sessions_remaining: null without a number of sessions, else what is
 *   left (never below 0);
 * - is_upcoming: status active and starting after today;
 * - is_expiring_soon: active today and ending at most 7 days after today;
 * - plan and group: {id, name} of the row (deleted ones included), or null
 *   when there is none.
 */
final class MembershipSummary
{
    public const EXPIRING_DAYS = 7;

    /**
     * @param  array<string, string>|null  $plans  plan id to name (deleted plans included); null: read through the membership
     * @param  array<string, string>|null  $groups  group id to name, likewise
     */
    public static function of(Membership $membership, string $today, ?array $plans = null, ?array $groups = null): array
    {
        $active = $membership->activeOn($today);
        $total = $membership->sessions_total;
        $end = $membership->end_date;

        return [
            'id' => $membership->id,
            'plan' => self::named($membership->plan_id, $plans, static fn () => $membership->plan?->name),
            'group_id' => $membership->group_id,
            'group' => self::named($membership->group_id, $groups, static fn () => $membership->group?->name),
            'start_date' => $membership->start_date,
            'end_date' => $end,
            'status' => $membership->status,
            'is_active' => $active,
            'days_remaining' => $end < $today ? 0 : GymClock::daysBetween($today, $end),
            'sessions_remaining' => $total === null ? null : max(0, $total - $membership->sessions_used),
            'sessions_total' => $total,
            'sessions_used' => $membership->sessions_used,
            'is_expiring_soon' => $active && $end <= GymClock::addDays($today, self::EXPIRING_DAYS),
            'is_upcoming' => $membership->status === Membership::ACTIVE && $membership->start_date > $today,
            'price' => Money::value(Money::cents($membership->price)),
            'amount_paid' => Money::value(Money::cents($membership->amount_paid)),
            'created_at' => $membership->created_at?->toIso8601ZuluString(),
        ];
    }

    /** {id, name} of the row the id names, or null when there is no id or no such row. */
    private static function named(?string $id, ?array $names, callable $read): ?array
    {
        if ($id === null) {
            return null;
        }
        $name = $names !== null ? ($names[$id] ?? null) : $read();

        return $name !== null ? ['id' => $id, 'name' => $name] : null;
    }
}

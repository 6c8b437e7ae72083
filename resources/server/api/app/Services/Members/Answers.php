<?php

namespace App\Services\Members;

use App\Models\Group;
use App\Models\Gym;
use App\Models\Membership;
use App\Models\Plan;
use App\Services\Catalog\Groups;
use App\Services\Catalog\Plans;
use App\Services\Desk\CheckinWeek;
use App\Services\Desk\DeskRows;
use App\Support\GymClock;
use App\Support\Money;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use stdClass;

/**
 * What the members' writes answer: a member, a membership, a member's
 * debts, a drop-in. The desk answers the same writes from its own copy when
 * it works offline, so each answer is the row as the desk copy carries it
 * (App\Services\Desk\DeskRows) plus what the desk computes from it, by the
 * same rules, on the gym's today:
 *
 * - membership: the row plus sessions_remaining (null without a number of
 *   sessions, never below 0), days_remaining (0 once the end has passed),
 *   is_active, is_upcoming (active and starting after today),
 *   is_expiring_soon (active today and ending within
 *   MembershipSummary::EXPIRING_DAYS days), and its `plan` and `group` as
 *   the plans and groups lists show them (deleted ones too, with `deleted`),
 *   or null;
 * - member: the row plus current_membership (of those active today, the
 *   one ending last; the first created on a tie), latest_membership (of
 *   those not canceled, the one ending last), both as membership answers,
 *   balance_due (what the unsettled debts still hold) and pending_sync
 *   (always false here: what the server holds is synced);
 * - debts: {balance_due, debts (newest first)}.
 */
final class Answers
{
    public function __construct(private Plans $plans, private Groups $groups)
    {
    }

    /** @return array<string, mixed> */
    public function member(Gym $gym, string $memberId): array
    {
        $today = GymClock::today($gym);
        $rows = new DeskRows($gym);
        $member = DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $memberId)->first();
        $memberships = DB::table('memberships')->where('gym_id', $gym->id)->where('gym_member_id', $memberId)
            ->orderBy('created_at')->orderBy('id')->get()->all();

        $endingLast = static function (array $candidates): ?stdClass {
            $found = null;
            foreach ($candidates as $ms) {
                if ($found === null || DeskRows::date($ms->end_date) > DeskRows::date($found->end_date)) {
                    $found = $ms;
                }
            }

            return $found;
        };
        $current = $endingLast(array_filter($memberships, static fn (stdClass $ms): bool => self::activeOn($ms, $today)));
        $latest = $endingLast(array_filter($memberships, static fn (stdClass $ms): bool => $ms->status !== Membership::CANCELED));

        return $rows->member($member) + [
            'current_membership' => $current !== null ? $this->membershipRow($gym, $rows, $current, $today) : null,
            'latest_membership' => $latest !== null ? $this->membershipRow($gym, $rows, $latest, $today) : null,
            'balance_due' => $this->balance($gym, $memberId),
            'pending_sync' => false,
        ];
    }

    /** @return array<string, mixed> */
    public function membership(Gym $gym, string $membershipId): array
    {
        $ms = DB::table('memberships')->where('gym_id', $gym->id)->where('id', $membershipId)->first();

        return $this->membershipRow($gym, new DeskRows($gym), $ms, GymClock::today($gym));
    }

    /** @return array{balance_due: float|int, debts: list<array<string, mixed>>} */
    public function debts(Gym $gym, string $memberId): array
    {
        $rows = new DeskRows($gym);
        $debts = DB::table('debts as d')
            ->leftJoin('memberships as ms', 'ms.id', '=', 'd.membership_id')
            ->leftJoin('plans as p', 'p.id', '=', 'ms.plan_id')
            ->where('d.gym_id', $gym->id)->where('d.gym_member_id', $memberId)
            // Open debts first, then settled ones, each newest first.
            ->orderByRaw('CASE WHEN d.settled_at IS NULL THEN 0 ELSE 1 END')
            ->orderByDesc('d.created_at')->orderByDesc('d.seq')->orderByDesc('d.id')
            ->select(['d.*', 'p.name as plan_name'])->get();

        return [
            'balance_due' => $this->balance($gym, $memberId),
            'debts' => $debts->map(static fn (stdClass $d): array => $rows->debt($d))->values()->all(),
        ];
    }

    /** @return array<string, mixed> */
    public function dropIn(Gym $gym, string $dropInId): array
    {
        $dropIn = DB::table('drop_ins')->where('gym_id', $gym->id)->where('id', $dropInId)->first();

        return (new DeskRows($gym))->dropIn($dropIn);
    }

    /** What the member's unsettled debts still hold, to the cent. */
    public function balance(Gym $gym, string $memberId): float|int
    {
        $cents = 0;
        $open = DB::table('debts')->where('gym_id', $gym->id)->where('gym_member_id', $memberId)->whereNull('settled_at')
            ->get(['amount', 'paid_amount']);
        foreach ($open as $debt) {
            $cents += Money::cents($debt->amount) - Money::cents($debt->paid_amount);
        }

        return Money::value($cents);
    }

    /** @return array<string, mixed> */
    private function membershipRow(Gym $gym, DeskRows $rows, stdClass $ms, string $today): array
    {
        $weekStart = CheckinWeek::midnight($gym, CheckinWeek::start($gym, Carbon::now()));
        $visits = DB::table('checkins')->where('gym_id', $gym->id)->where('membership_id', $ms->id)
            ->where('occurred_at', '>=', $weekStart)->whereNull('voided_at')->count();
        $row = $rows->membership($ms, $visits);
        $active = self::activeOn($ms, $today);
        $total = $row['sessions_total'];
        $end = (string) $row['end_date'];

        $plan = $ms->plan_id !== null ? Plan::withTrashed()->where('gym_id', $gym->id)->whereKey($ms->plan_id)->first() : null;
        $group = $ms->group_id !== null ? Group::withTrashed()->where('gym_id', $gym->id)->whereKey($ms->group_id)->first() : null;

        return $row + [
            'sessions_remaining' => $total === null ? null : max(0, $total - $row['sessions_used']),
            'days_remaining' => $end < $today ? 0 : GymClock::daysBetween($today, $end),
            'is_active' => $active,
            'is_upcoming' => $row['status'] === Membership::ACTIVE && (string) $row['start_date'] > $today,
            'is_expiring_soon' => $active && $end <= GymClock::addDays($today, MembershipSummary::EXPIRING_DAYS),
            'plan' => $plan !== null ? $this->plans->toApi($gym, $plan) + ['deleted' => $plan->trashed()] : null,
            'group' => $group !== null ? $this->groups->toApi($gym, $group) + ['deleted' => $group->trashed()] : null,
        ];
    }

    /** Membership::activeOn on a raw row. */
    private static function activeOn(stdClass $ms, string $day): bool
    {
        $total = $ms->sessions_total;

        return $ms->status === Membership::ACTIVE
            && DeskRows::date($ms->start_date) <= $day && $day <= DeskRows::date($ms->end_date)
            && ($total === null || (int) $ms->sessions_used < (int) $total);
    }
}

<?php

namespace App\Services\Reports;

use App\Models\Gym;
use App\Models\SubscriptionRequest;
use App\Services\Members\ActiveMemberships;
use App\Services\Members\MembershipSummary;
use App\Support\GymClock;
use App\Support\Money;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Facades\DB;

/**
 * The dashboard's figures on the gym's today, members in the bin left out:
 * - active_members: members with a membership active today;
 * - total_members: all members;
 * - checkins_today: today's visits (voided ones left out);
 * - pending_requests: the app's subscription requests still to decide;
 * - monthly_revenue: the money received this gym-local month (payments
 *   that still stand, as the finances' money_in);
 * - expiring_memberships: members whose current membership (the active
 *   one ending last) ends within MembershipSummary::EXPIRING_DAYS days, as
 *   the members list's "expiring" filter counts them.
 *
 * A figure the caller may not see is not worked out: $shown names those it
 * may; the others answer null. The two membership figures come from one
 * pass over today's active memberships.
 */
final class Dashboard
{
    public const FIGURES = ['active_members', 'total_members', 'checkins_today', 'pending_requests', 'monthly_revenue', 'expiring_memberships'];

    /**
     * @param list<string> $shown the figures to work out
     * @return array<string, int|float|null>
     */
    public function statistics(Gym $gym, array $shown): array
    {
        $today = GymClock::today($gym);
        $members = null;
        $current = static function () use (&$members, $gym, $today): object {
            return $members ??= self::currentMembers($gym, $today);
        };
        $figures = [
            'active_members' => fn () => (int) $current()->active,
            'total_members' => fn () => self::members($gym)->count(),
            'checkins_today' => function () use ($gym, $today): int {
                [$from, $until] = Periods::range($gym, $today, $today);

                return DB::table('checkins')->where('gym_id', $gym->id)->whereNull('voided_at')
                    ->where('occurred_at', '>=', Periods::bound($from))->where('occurred_at', '<', Periods::bound($until))->count();
            },
            'pending_requests' => fn () => DB::table('subscription_requests')->where('gym_id', $gym->id)->where('status', SubscriptionRequest::PENDING)->count(),
            'monthly_revenue' => function () use ($gym, $today): int|float {
                [$from, $until] = Periods::range($gym, Periods::monthStart($gym, $today), $today);

                return Money::value(Money::cents((string) (Finances::moneyIn($gym)
                    ->where('paid_at', '>=', Periods::bound($from))->where('paid_at', '<', Periods::bound($until))->sum('amount') ?? 0)));
            },
            'expiring_memberships' => fn () => (int) $current()->expiring,
        ];

        $answer = [];
        foreach ($figures as $name => $figure) {
            $answer[$name] = in_array($name, $shown, true) ? $figure() : null;
        }

        return $answer;
    }

    /** @return list<array{month: string, revenue: int|float}> */
    public function revenueChart(Gym $gym, int $months): array
    {
        $sums = Periods::sumBy(Finances::moneyIn($gym), 'paid_at', 'amount', Periods::lastMonths($gym, $months));
        $chart = [];
        foreach ($sums as $month => $cents) {
            $chart[] = ['month' => (string) $month, 'revenue' => Money::value($cents)];
        }

        return $chart;
    }

    private static function members(Gym $gym): Builder
    {
        return DB::table('gym_members')->where('gym_members.gym_id', $gym->id)->whereNull('gym_members.deleted_at');
    }

    /**
     * In one pass over today's active memberships, per member: how many
     * members have one (active) and how many of them see their current
     * membership, the one ending last, end within
     * MembershipSummary::EXPIRING_DAYS days (expiring).
     */
    private static function currentMembers(Gym $gym, string $today): object
    {
        $soon = GymClock::addDays($today, MembershipSummary::EXPIRING_DAYS);
        $members = self::current($gym, $today)->groupBy('gym_member_id')->addSelect(DB::raw('max(end_date) as last_end'));

        return DB::query()->fromSub($members, 'm')
            ->selectRaw('count(*) as active, coalesce(sum(case when last_end <= ? then 1 else 0 end), 0) as expiring', [$soon])
            ->first();
    }

    /** The memberships active today of the members out of the bin, as their member ids. */
    private static function current(Gym $gym, string $today): Builder
    {
        return ActiveMemberships::on(DB::table('memberships')->select('gym_member_id')->where('gym_id', $gym->id), $today)
            ->whereNotIn('gym_member_id', Finances::binned($gym));
    }
}

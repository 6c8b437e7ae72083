<?php

namespace App\Services\Checkin;

use App\Models\Gym;
use App\Models\Membership;
use App\Services\Desk\DeskRows;
use App\Services\Members\DropInDay;
use App\Services\Members\MembershipSummary;
use App\Support\GymClock;
use App\Support\Money;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Collection;
use Illuminate\Support\Facades\DB;

/**
 * Who came in today, for the live screens: {today {total}, events}, the
 * day being the gym's local calendar day. The desk answers the same list
 * from its own copy when it works offline, so both follow these rules:
 *
 * - each visit that is not voided is an event "c:<id>" with its method,
 *   its door ("gate:<gate id>", null when it came in another way) and the
 *   member as the screens show them (below); a member in the bin shows as
 *   null, as the desk's copy no longer holds them;
 * - each single session that is not canceled is an event "d:<id>" with
 *   the method "drop_in" and the visitor's name (else the session's type)
 *   as the name to show;
 * - every event is "granted" (only what came in is recorded), newest first,
 *   and today.total is their number.
 *
 * The member's membership state: "expiring" when a membership is active
 * today and ends within MembershipSummary::EXPIRING_DAYS days, "active"
 * when one is active today (of those, the one ending last tells the plan,
 * the end, the days and the sessions left), "expired" when none is but
 * one that is not canceled exists (the one ending last tells the plan and
 * the end), else "none". The balance due is what the member's unsettled
 * debts still hold, as on the member's page.
 */
final class LiveList
{
    /** @return array{today: array{total: int}, events: list<array<string, mixed>>} */
    public function today(Gym $gym): array
    {
        $today = GymClock::today($gym);
        [$from, $to] = DropInDay::bounds($gym, $today);
        $rows = new DeskRows($gym);

        $dayVisits = static fn () => DB::table('checkins')->where('gym_id', $gym->id)
            ->where('occurred_at', '>=', $from)->where('occurred_at', '<', $to)->whereNull('voided_at');
        $visits = $dayVisits()->orderByDesc('occurred_at')->orderByDesc('id')
            ->get(['id', 'gym_member_id', 'method', 'door', 'occurred_at']);
        $sessions = DB::table('drop_ins')->where('gym_id', $gym->id)
            ->where('occurred_at', '>=', $from)->where('occurred_at', '<', $to)->whereNull('canceled_at')
            ->orderByDesc('occurred_at')->orderByDesc('id')
            ->get(['id', 'name', 'type_name', 'photo', 'occurred_at']);

        $members = $visits->isEmpty() ? [] : $this->members($gym, $rows, $dayVisits()->select('gym_member_id'), $today);

        $events = [];
        foreach ($visits as $visit) {
            $events[] = [
                'key' => 'c:' . $visit->id,
                'at' => DeskRows::instant($visit->occurred_at),
                'status' => 'granted',
                'reason' => null,
                'message' => null,
                'method' => $visit->method,
                'door' => $visit->door,
                'pin' => null,
                'device_user_name' => null,
                'member' => $members[$visit->gym_member_id] ?? null,
                'drop_in' => null,
            ];
        }
        foreach ($sessions as $session) {
            $events[] = [
                'key' => 'd:' . $session->id,
                'at' => DeskRows::instant($session->occurred_at),
                'status' => 'granted',
                'reason' => null,
                'message' => null,
                'method' => 'drop_in',
                'door' => null,
                'pin' => null,
                'device_user_name' => self::filled($session->name) ?? self::filled($session->type_name),
                'member' => null,
                'drop_in' => [
                    'id' => $session->id,
                    'name' => $session->name,
                    'type_name' => $session->type_name,
                    'photo' => $rows->file($session->photo),
                ],
            ];
        }
        // Newest first; the sort is stable, so visits stay ahead of sessions of the same instant, as on the desk.
        usort($events, static fn (array $a, array $b): int => strcmp((string) $b['at'], (string) $a['at']));

        return ['today' => ['total' => count($events)], 'events' => $events];
    }

    /**
     * The members of the day's visits as the screens show them, by id (the
     * ones in the bin left out).
     *
     * @param  Builder  $visitors  the member ids of the day's visits (a subquery)
     * @return array<string, array<string, mixed>>
     */
    private function members(Gym $gym, DeskRows $rows, Builder $visitors, string $today): array
    {
        $found = DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')->whereIn('id', $visitors)
            ->get(['id', 'member_number', 'full_name', 'photo', 'status']);
        // Oldest first: on an equal end, the first one created is the one shown.
        $memberships = Membership::query()->where('gym_id', $gym->id)->whereIn('gym_member_id', $visitors)
            ->orderBy('created_at')->orderBy('id')->get()->groupBy('gym_member_id');
        // Deleted plans too: a membership keeps its plan's name.
        $plans = DB::table('plans')->where('gym_id', $gym->id)->pluck('name', 'id')->all();
        $balances = $this->balances($gym, $visitors);

        $answers = [];
        foreach ($found as $m) {
            $answers[$m->id] = [
                'id' => $m->id,
                'member_number' => (int) $m->member_number,
                'full_name' => $m->full_name,
                'photo' => $rows->file($m->photo),
                'status' => $m->status,
                'balance_due' => Money::value($balances[$m->id] ?? 0),
                'membership' => self::membership($memberships->get($m->id, new Collection()), $plans, $today),
            ];
        }

        return $answers;
    }

    /**
     * @param  Collection<int, Membership>  $memberships  the member's, oldest first
     * @param  array<string, string>  $plans  plan id to name
     * @return array{state: string, plan_name: ?string, end_date: ?string, days_remaining: ?int, sessions_remaining: ?int}
     */
    private static function membership(Collection $memberships, array $plans, string $today): array
    {
        $current = self::endingLast($memberships->filter(static fn (Membership $ms): bool => $ms->activeOn($today)));
        $shown = $current ?? self::endingLast($memberships->filter(static fn (Membership $ms): bool => $ms->status !== Membership::CANCELED));
        $state = match (true) {
            $current !== null => DeskRows::date($current->end_date) <= GymClock::addDays($today, MembershipSummary::EXPIRING_DAYS) ? 'expiring' : 'active',
            $shown !== null => 'expired',
            default => 'none',
        };
        $total = $current?->sessions_total;

        return [
            'state' => $state,
            'plan_name' => $shown !== null && $shown->plan_id !== null ? ($plans[$shown->plan_id] ?? null) : null,
            'end_date' => $shown !== null ? DeskRows::date($shown->end_date) : null,
            'days_remaining' => $current !== null ? GymClock::daysBetween($today, DeskRows::date($current->end_date)) : null,
            'sessions_remaining' => $current !== null && $total !== null ? max(0, $total - $current->sessions_used) : null,
        ];
    }

    /** The membership ending last, the first one on a tie; null when there is none. */
    private static function endingLast(Collection $memberships): ?Membership
    {
        $found = null;
        foreach ($memberships as $ms) {
            if ($found === null || DeskRows::date($ms->end_date) > DeskRows::date($found->end_date)) {
                $found = $ms;
            }
        }

        return $found;
    }

    /**
     * What each member's unsettled debts still hold, in cents.
     *
     * @param  Builder  $visitors  the member ids (a subquery)
     * @return array<string, int>
     */
    private function balances(Gym $gym, Builder $visitors): array
    {
        $cents = [];
        $open = DB::table('debts')->where('gym_id', $gym->id)->whereIn('gym_member_id', $visitors)->whereNull('settled_at')
            ->get(['gym_member_id', 'amount', 'paid_amount']);
        foreach ($open as $debt) {
            $cents[$debt->gym_member_id] = ($cents[$debt->gym_member_id] ?? 0) + Money::cents($debt->amount) - Money::cents($debt->paid_amount);
        }

        return $cents;
    }

    /** The text, or null when it is empty. */
    private static function filled(?string $text): ?string
    {
        return $text !== null && $text !== '' ? $text : null;
    }
}

<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Support\GymClock;
use App\Support\Money;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The gym's members list (members in the bin never show), 20 a page, and
 * the member row every members page reads.
 *
 * On the gym's today:
 * - current membership: status active, start <= today <= end, sessions not
 *   used up; of several, the one ending last (then the newest);
 * - latest membership: the newest by start date, then by creation;
 * - balance_due: what the member's unsettled debts still hold
 *   (amount - paid_amount).
 *
 * Filters (`membership_state`):
 * - `active`: has a current membership;
 * - `expiring`: the current membership ends within 7 days, today included
 *   (end <= today + 7);
 * - `expired`: has memberships, but none current and none upcoming (active
 *   and starting after today);
 * - `none`: never had a membership;
 * `has_debt=1`: balance_due above 0; `ends_from`/`ends_to`: the latest
 * membership ends on or after / on or before the date; `q`: part of the
 * name (any case), the member number (all digits), the phone (when `q`
 * looks like one: its last 9 digits), the card number or the card code.
 *
 * Sorts (ties by member number): `recent` newest joined first (ties newest
 * number first); `name`; `number`; `last_visit` most recent first, members
 * who never came last; `end_asc`, `end_desc`, `start_desc`, `start_asc` by
 * the latest membership's end or start, members without a membership last.
 *
 * Everything is worked out in the database, through the query builder, in
 * a few queries whatever the size of the gym: the filters are member-id
 * sets (IN / NOT IN subqueries) that the indexes on the memberships' end
 * and start dates keep small; the end and start sorts read each member's
 * latest membership through a correlated subquery on the covering index
 * (gym, member, start, ...); a filtered page and its total come from one
 * query (count(*) over ()). Only the page's rows are then turned into
 * member rows (rows()), again with one query for their memberships and one
 * for their plans' names. bench/server/members-list.php times it.
 */
final class MemberList
{
    public const PER_PAGE = 20;

    public const STATES = ['active', 'expiring', 'expired', 'none'];

    public const SORTS = ['recent', 'name', 'number', 'last_visit', 'end_asc', 'end_desc', 'start_desc', 'start_asc'];

    /**
     * @param  array{q?: ?string, membership_state?: ?string, has_debt?: mixed, sort?: ?string, ends_from?: ?string, ends_to?: ?string, page?: mixed}  $filters
     * @return array{data: list<array<string, mixed>>, meta: array{total: int, current_page: int, last_page: int, per_page: int}}
     */
    public function page(Gym $gym, array $filters): array
    {
        $today = GymClock::today($gym);
        $sort = in_array($filters['sort'] ?? null, self::SORTS, true) ? $filters['sort'] : 'recent';
        $state = in_array($filters['membership_state'] ?? null, self::STATES, true) ? $filters['membership_state'] : null;
        $hasDebt = in_array((string) ($filters['has_debt'] ?? ''), ['1', 'true'], true);
        $endsFrom = GymClock::isDate($filters['ends_from'] ?? null) ? $filters['ends_from'] : null;
        $endsTo = GymClock::isDate($filters['ends_to'] ?? null) ? $filters['ends_to'] : null;

        $members = DB::table('gym_members')->where('gym_members.gym_id', $gym->id)->whereNull('gym_members.deleted_at');
        $this->search($members, trim((string) ($filters['q'] ?? '')));

        // Each filter is a set of member ids that the database computes once
        // per query from the memberships (or debts) that can be in it: the
        // current ones are found through the end-date index among those
        // ending today or later, which few past memberships do.
        $current = self::current(self::ofGym($gym, 'memberships'), $today);
        $upcoming = self::ofGym($gym, 'memberships')->where('status', Membership::ACTIVE)->where('start_date', '>', $today);
        $soon = GymClock::addDays($today, MembershipSummary::EXPIRING_DAYS);
        match ($state) {
            'active' => $members->whereIn('gym_members.id', $current),
            // The current membership that ends last ends within the days.
            'expiring' => $members->whereIn('gym_members.id', (clone $current)->where('end_date', '<=', $soon))
                ->whereNotIn('gym_members.id', (clone $current)->where('end_date', '>', $soon)),
            // Whether a member has any membership at all: one index seek each.
            'expired' => $members->addWhereExistsQuery(self::memberships($gym))->whereNotIn('gym_members.id', $current)->whereNotIn('gym_members.id', $upcoming),
            'none' => $members->addWhereExistsQuery(self::memberships($gym), 'and', true),
            default => null,
        };
        if ($hasDebt) {
            // Above half a cent, as a literal: sums of decimals may leave a
            // rounding trace, and a bound number would be sent as text.
            $members->whereIn('gym_members.id', self::ofGym($gym, 'debts')->whereNull('settled_at')
                ->groupBy('gym_member_id')->havingRaw('sum(amount - paid_amount) > 0.005'));
        }

        $counted = (clone $members)->select('gym_members.id');
        $members->select(['gym_members.id', 'gym_members.member_number', 'gym_members.full_name', 'gym_members.joined_at', 'gym_members.last_checkin_at']);
        if ($endsFrom !== null || $endsTo !== null || str_starts_with($sort, 'end_')) {
            $members->selectSub(self::latest($gym, 'end_date'), 'latest_end');
        }
        if (str_starts_with($sort, 'start_')) {
            // The latest membership is the one that starts last.
            $members->selectSub(self::memberships($gym)->select(DB::raw('max(ms.start_date)')), 'latest_start');
        }

        $query = DB::query()->fromSub($members, 'm');
        if ($endsFrom !== null) {
            $query->where('m.latest_end', '>=', $endsFrom);
        }
        if ($endsTo !== null) {
            $query->where('m.latest_end', '<=', $endsTo);
        }

        $this->order($query, $sort);
        $page = max(1, (int) ($filters['page'] ?? 1));
        if ($state !== null || $hasDebt || $endsFrom !== null || $endsTo !== null) {
            // Filtered: one query gives the page and the number of members it
            // is taken from, so the filters are worked out once.
            $found = (clone $query)->select('m.id')->selectRaw('count(*) over () as total_rows')->forPage($page, self::PER_PAGE)->get();
            $total = $found->isEmpty() ? ($page > 1 ? (clone $query)->count() : 0) : (int) $found[0]->total_rows;
        } else {
            $total = $counted->count();
            $found = null;
        }
        $lastPage = max(1, (int) ceil($total / self::PER_PAGE));
        if ($found === null || ($found->isEmpty() && $total > 0)) {
            // A page past the end is answered as the last page.
            $page = min($page, $lastPage);
            $found = (clone $query)->select('m.id')->forPage($page, self::PER_PAGE)->get();
        }
        $ids = $found->pluck('id')->all();

        return [
            'data' => $this->rows($gym, $ids, $today),
            'meta' => ['total' => $total, 'current_page' => $page, 'last_page' => $lastPage, 'per_page' => self::PER_PAGE],
        ];
    }

    /**
     * The member rows of the gym's members with these ids (in the bin or
     * not), in the order of the ids.
     *
     * @param  list<string>  $ids
     * @return list<array<string, mixed>>
     */
    public function rows(Gym $gym, array $ids, ?string $today = null): array
    {
        if ($ids === []) {
            return [];
        }
        $today ??= GymClock::today($gym);
        $members = DB::table('gym_members')->where('gym_members.gym_id', $gym->id)->whereIn('gym_members.id', $ids);
        $found = self::annotate($members, $gym, $today)->get()->keyBy('id');

        $membershipIds = $found->pluck('latest_id')->merge($found->pluck('current_id'))->filter()->unique()->values()->all();
        $memberships = Membership::query()->where('gym_id', $gym->id)->whereIn('id', $membershipIds)->get()->keyBy('id');
        $planIds = $memberships->pluck('plan_id')->filter()->unique()->values()->all();
        $planNames = $planIds === [] ? [] : DB::table('plans')->where('gym_id', $gym->id)->whereIn('id', $planIds)->pluck('name', 'id')->all();

        $summary = static function (?string $id) use ($memberships, $today, $planNames): ?array {
            $membership = $id !== null ? $memberships->get($id) : null;

            return $membership !== null ? MembershipSummary::of($membership, $today, $planNames) : null;
        };

        $rows = [];
        foreach ($ids as $id) {
            $m = $found->get($id);
            if ($m === null) {
                continue;
            }
            $rows[] = [
                'id' => $m->id,
                'full_name' => $m->full_name,
                'member_number' => (int) $m->member_number,
                'photo' => $m->photo !== null ? asset('storage/'.$m->photo) : null,
                'phone' => $m->phone,
                'status' => $m->deleted_at !== null ? 'archived' : $m->status,
                'has_app' => $m->user_id !== null,
                'pending_sync' => false,
                'current_membership' => $summary($m->current_id),
                'latest_membership' => $summary($m->latest_id),
                'balance_due' => Money::value(Money::cents((float) $m->balance_due)),
                'last_checkin_at' => $m->last_checkin_at !== null ? Carbon::parse($m->last_checkin_at, 'UTC')->toIso8601ZuluString() : null,
            ];
        }

        return $rows;
    }

    /** The member row of one member. */
    public function row(Gym $gym, Member $member): array
    {
        return $this->rows($gym, [$member->id])[0];
    }

    /**
     * The members' columns with, for each member, `latest_id` and
     * `current_id` (membership ids or null), `upcoming` (1 when an active
     * membership starts after today, else 0) and `balance_due`.
     */
    public static function annotate(Builder $members, Gym $gym, string $today): Builder
    {
        $latest = self::memberships($gym)->select('ms.id')
            ->orderByDesc('ms.start_date')->orderByDesc('ms.created_at')->orderByDesc('ms.id')->limit(1);
        $current = self::current(self::memberships($gym), $today, 'ms.')->select('ms.id')
            ->orderByDesc('ms.end_date')->orderByDesc('ms.created_at')->orderByDesc('ms.id')->limit(1);

        return $members->select('gym_members.*')
            ->selectSub($latest, 'latest_id')
            ->selectSub($current, 'current_id')
            ->selectSub(self::balance($gym), 'balance_due');
    }

    /** The gym_member_id of the gym's rows of a table. */
    private static function ofGym(Gym $gym, string $table): Builder
    {
        return DB::table($table)->select('gym_member_id')->where('gym_id', $gym->id);
    }

    /** The member's memberships (correlated on gym_members.id), as "ms". */
    private static function memberships(Gym $gym): Builder
    {
        return DB::table('memberships as ms')->selectRaw('1')
            ->where('ms.gym_id', $gym->id)->whereColumn('ms.gym_member_id', 'gym_members.id');
    }

    /** Narrows memberships to those current on the day: active, within their days, sessions left. */
    private static function current(Builder $memberships, string $today, string $as = ''): Builder
    {
        return $memberships->where($as.'status', Membership::ACTIVE)
            ->where($as.'end_date', '>=', $today)->where($as.'start_date', '<=', $today)
            ->where(static fn (Builder $q) => $q->whereNull($as.'sessions_total')->orWhereColumn($as.'sessions_used', '<', $as.'sessions_total'));
    }

    /** A column of the member's latest membership (newest start, then newest). */
    private static function latest(Gym $gym, string $column): Builder
    {
        return self::memberships($gym)->select('ms.'.$column)
            ->orderByDesc('ms.start_date')->orderByDesc('ms.created_at')->orderByDesc('ms.id')->limit(1);
    }

    /** What the member's unsettled debts still hold. */
    private static function balance(Gym $gym): Builder
    {
        return DB::table('debts as d')->selectRaw('coalesce(sum(d.amount - d.paid_amount), 0)')
            ->where('d.gym_id', $gym->id)->whereColumn('d.gym_member_id', 'gym_members.id')
            ->whereNull('d.settled_at');
    }

    private function search(Builder $members, string $q): void
    {
        if ($q === '') {
            return;
        }
        $members->where(static function (Builder $w) use ($q): void {
            $like = '%'.str_replace(['\\', '%', '_'], ['\\\\', '\\%', '\\_'], mb_strtolower($q)).'%';
            $w->whereRaw("lower(gym_members.full_name) like ? escape '\\'", [$like]);
            if (ctype_digit($q) && strlen($q) <= 9) {
                $w->orWhere('gym_members.member_number', (int) $q);
            }
            $digits = preg_replace('/\D+/', '', $q) ?? '';
            if (preg_match('/^\+?[\d\s\-().]{8,20}$/D', $q) === 1 && strlen($digits) >= 8) {
                $w->orWhere('gym_members.phone', 'like', '%'.substr($digits, -9).'%');
            }
            $badge = MemberFields::normaliseBadge($q);
            if (is_string($badge)) {
                $w->orWhere('gym_members.badge_number', $badge);
            }
            if (Member::isCardCode(strtoupper($q))) {
                $w->orWhere('gym_members.card_code', strtoupper($q));
            }
        });
    }

    private function order(Builder $query, string $sort): void
    {
        // Members without a membership last, by one expression per key (an
        // "is null" test beside the key would have the database work the
        // key's subquery out twice); dates sort as texts, so no date comes
        // after 9999-12-31 or before 0001-01-01.
        $late = static fn (string $column): string => "coalesce($column, '9999-12-31')";
        $early = static fn (string $column): string => "coalesce($column, '0001-01-01')";
        match ($sort) {
            'name' => $query->orderByRaw('lower(m.full_name)')->orderBy('m.member_number'),
            'number' => $query->orderBy('m.member_number'),
            'last_visit' => $query->orderByRaw('case when m.last_checkin_at is null then 1 else 0 end')->orderByDesc('m.last_checkin_at')->orderBy('m.member_number'),
            'end_asc' => $query->orderByRaw($late('m.latest_end'))->orderBy('m.member_number'),
            'end_desc' => $query->orderByRaw($early('m.latest_end').' desc')->orderBy('m.member_number'),
            'start_asc' => $query->orderByRaw($late('m.latest_start'))->orderBy('m.member_number'),
            'start_desc' => $query->orderByRaw($early('m.latest_start').' desc')->orderBy('m.member_number'),
            default => $query->orderByDesc('m.joined_at')->orderByDesc('m.member_number'),
        };
    }
}

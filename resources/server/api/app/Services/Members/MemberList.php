<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Support\GymClock;
use App\Support\Like;
use App\Support\Money;
use App\Support\Paging;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The gym's members list (members in the bin never show) and the member row
 * every members page reads. The desk's offline view answers the same list
 * from its local copy by the same rules, and both run the shared cases of
 * tests/cases/member-list.json, so any change here goes there too.
 *
 * On the gym's today (App\Support\GymClock), whatever the status column
 * says of memberships whose end has passed (the hourly memberships:expire
 * only tidies it):
 * - a membership is active today when its status is active, start <= today
 *   <= end and its sessions are not used up;
 * - current membership: of those active today, the one ending last;
 * - latest membership: of those not canceled, the one ending last;
 *   on a tie, both take the first created (created_at, then id);
 * - balance_due: what the member's unsettled debts still hold
 *   (amount - paid_amount, to the cent).
 *
 * Query:
 * - `q` (trimmed) finds a member by a part of the name (accents and case
 *   aside, on search_name: see SearchName), by the member number (q all
 *   digits), by the phone (q looks like one: an optional "+" then 8 to 20
 *   digits, blanks, "-", "(", ")" or "."; the phone holds q's last 9
 *   digits) or by the card code (q upper-cased);
 * - `status`: the member's status; `documents`: `expiring` = a medical or
 *   licence date on or before today + 30 days, any other value = one
 *   before today;
 * - `membership_state`: `active` has a current membership; `expiring` the
 *   current one ends at most 7 days after today; `expired` no current one
 *   but at least one membership (any status, upcoming ones included);
 *   `none` no membership at all;
 * - `has_debt` given and not "0": balance_due above 0; `ends_from` /
 *   `ends_to`: the latest membership ends on or after / on or before the
 *   date (a member without one is left out by either);
 * - `sort`: `name` (search_name, then number), `number`, `balance` (most
 *   owed first, then name, then number), `last_visit` (latest visit first,
 *   members who never came last, then number), `end_asc`, `end_desc`,
 *   `start_asc`, `start_desc` (the latest membership's end or start,
 *   members without one last, then number), `recent` (the default: newest
 *   created first, then the highest number);
 * - `per_page` 1..100 (25 by default, as the desk's offline list) and
 *   `page`, brought into 1..last_page.
 *
 * Everything is worked out in the database, through the query builder, in
 * a few queries whatever the size of the gym. The end and start sorts, the
 * end-date bounds and the `expired` and `none` states read the member's
 * own row: its latest membership's end and start and the last end of all
 * its memberships, kept there by MemberDates and indexed after the gym, so
 * that a page in one of these orders is read in the index's order (those
 * with a date, then those without) after the counts; the
 * last visit order is read the same way from its own index. Which
 * membership is current depends on the day and is never stored: `expired`
 * is "every membership ended before today" from the row, or, for the few
 * members with one ending today or later, no current one. The other
 * filters are member-id sets (IN / NOT IN subqueries) that the indexes on
 * the memberships' end and start dates keep small; a page filtered by them
 * and its total come from one query (count(*) over ()), so the sets are
 * worked out once. Only the page's rows are then turned into member rows
 * (rows()), with one query for their memberships and one each for their
 * plans' and groups' names. bench/server/members-list.php times it.
 */
final class MemberList
{
    public const PER_PAGE = 25;

    public const MAX_PER_PAGE = 100;

    public const STATES = ['active', 'expiring', 'expired', 'none'];

    public const SORTS = ['recent', 'name', 'number', 'balance', 'last_visit', 'end_asc', 'end_desc', 'start_desc', 'start_asc'];

    /**
     * The sorts on one of the member's columns, members without a value
     * last, then by number: the column and its direction. The latest
     * membership's dates are kept on the member (MemberDates).
     */
    private const COLUMN_SORTS = [
        'end_asc' => ['latest_end_date', 'asc'], 'end_desc' => ['latest_end_date', 'desc'],
        'start_asc' => ['latest_start_date', 'asc'], 'start_desc' => ['latest_start_date', 'desc'],
        'last_visit' => ['last_checkin_at', 'desc'],
    ];

    /** Days ahead in which a medical certificate or licence counts as expiring. */
    public const DOCUMENT_DAYS = 30;

    /**
     * @param  array{q?: ?string, status?: ?string, documents?: ?string, membership_state?: ?string, has_debt?: mixed, sort?: ?string, ends_from?: ?string, ends_to?: ?string, page?: mixed, per_page?: mixed}  $filters
     * @return array{data: list<array<string, mixed>>, meta: array{current_page: int, last_page: int, per_page: int, total: int, from: ?int, to: ?int}, links: array{next: null, prev: null}}
     */
    public function page(Gym $gym, array $filters): array
    {
        $today = GymClock::today($gym);
        $sort = in_array($filters['sort'] ?? null, self::SORTS, true) ? $filters['sort'] : 'recent';
        $state = in_array($filters['membership_state'] ?? null, self::STATES, true) ? $filters['membership_state'] : null;
        $hasDebt = isset($filters['has_debt']) && (string) $filters['has_debt'] !== '0';
        $endsFrom = GymClock::isDate($filters['ends_from'] ?? null) ? $filters['ends_from'] : null;
        $endsTo = GymClock::isDate($filters['ends_to'] ?? null) ? $filters['ends_to'] : null;
        $perPage = min(self::MAX_PER_PAGE, max(1, (int) ($filters['per_page'] ?? self::PER_PAGE)));

        $members = DB::table('gym_members')->where('gym_members.gym_id', $gym->id)->whereNull('gym_members.deleted_at');
        $q = self::trim((string) ($filters['q'] ?? ''));
        $this->search($members, $q);
        $status = $filters['status'] ?? null;
        if ($status !== null && $status !== '') {
            $members->where('gym_members.status', (string) $status);
        }
        $documents = $filters['documents'] ?? null;
        if ($documents !== null && $documents !== '') {
            [$op, $day] = $documents === 'expiring' ? ['<=', GymClock::addDays($today, self::DOCUMENT_DAYS)] : ['<', $today];
            $members->where(static fn (Builder $q) => $q->where('gym_members.medical_expires_on', $op, $day)
                ->orWhere('gym_members.license_expires_on', $op, $day));
        }

        // Each filter is a set of member ids that the database computes once
        // per query from the memberships (or debts) that can be in it: the
        // current ones are found through the end-date index among those
        // ending today or later, which few past memberships do.
        $current = self::current(self::ofGym($gym, 'memberships'), $today);
        $soon = GymClock::addDays($today, MembershipSummary::EXPIRING_DAYS);
        match ($state) {
            'active' => $members->whereIn('gym_members.id', $current),
            // The current membership (the one that ends last) ends within the days.
            'expiring' => $members->whereIn('gym_members.id', (clone $current)->where('end_date', '<=', $soon))
                ->whereNotIn('gym_members.id', (clone $current)->where('end_date', '>', $soon)),
            // Below, once the other filters are set.
            'expired' => null,
            'none' => $members->whereNull('gym_members.memberships_end_date'),
            default => null,
        };
        if ($hasDebt) {
            // Above half a cent, as a literal: sums of decimals may leave a
            // rounding trace, and a bound number would be sent as text.
            $members->whereIn('gym_members.id', self::ofGym($gym, 'debts')->whereNull('settled_at')
                ->groupBy('gym_member_id')->havingRaw('sum(amount - paid_amount) > 0.005'));
        }
        // A member without a latest membership has no end date: left out by either bound.
        if ($endsFrom !== null) {
            $members->where('gym_members.latest_end_date', '>=', $endsFrom);
        }
        if ($endsTo !== null) {
            $members->where('gym_members.latest_end_date', '<=', $endsTo);
        }

        // The counts and the pages read the same members, each the way it
        // reads them best (expired()); the balance order reads every member.
        $counting = clone $members;
        if ($state === 'expired') {
            self::expired($counting, $gym, $today, true);
            self::expired($members, $gym, $today, $sort === 'balance');
        }

        $page = max(1, (int) ($filters['page'] ?? 1));
        // Filters worked out from other tables (the current memberships, the
        // debts), and a search, which few members pass, are worked out once,
        // with the page (one pass over the members); the others are read
        // from the member's row.
        $worked = $hasDebt || $state === 'active' || $state === 'expiring' || $q !== '';
        if (isset(self::COLUMN_SORTS[$sort]) && ! $worked) {
            [$column, $direction] = self::COLUMN_SORTS[$sort];
            [$ids, $page, $total] = $this->byColumn($members, $counting, $column, $direction, $page, $perPage);
        } else {
            [$ids, $page, $total] = $this->sorted($gym, $members, $counting, $sort, $page, $perPage, $worked);
        }

        return [
            'data' => $this->rows($gym, $ids, $today),
            'meta' => Paging::meta($page, $perPage, $total, count($ids)),
            'links' => ['next' => null, 'prev' => null],
        ];
    }

    /**
     * A page by one of the member's columns (COLUMN_SORTS), members without
     * a value last, then by number: those with a value are read in the
     * order of the column's index, then those without one by number, so
     * only the page's rows are read in order.
     *
     * @return array{0: list<string>, 1: int, 2: int} the page's ids, the page, the total
     */
    private function byColumn(Builder $members, Builder $counting, string $column, string $direction, int $page, int $perPage): array
    {
        $total = (clone $counting)->count();
        // Counted from the column's index, which holds the bin's column too.
        $with = $total === 0 ? 0 : $total - (clone $counting)->whereNull('gym_members.' . $column)->count();
        // A page past the end is answered as the last page.
        $page = min($page, Paging::lastPage($total, $perPage));
        $offset = ($page - 1) * $perPage;

        $ids = [];
        if ($offset < $with) {
            $ids = (clone $members)->whereNotNull('gym_members.' . $column)
                ->orderBy('gym_members.' . $column, $direction)->orderBy('gym_members.member_number')
                ->offset($offset)->limit($perPage)->pluck('gym_members.id')->all();
        }
        if (count($ids) < $perPage && $offset + count($ids) < $total) {
            $ids = array_merge($ids, $members->whereNull('gym_members.' . $column)->orderBy('gym_members.member_number')
                ->offset(max(0, $offset - $with))->limit($perPage - count($ids))->pluck('gym_members.id')->all());
        }

        return [$ids, $page, $total];
    }

    /**
     * A page in any other order.
     *
     * @return array{0: list<string>, 1: int, 2: int} the page's ids, the page, the total
     */
    private function sorted(Gym $gym, Builder $members, Builder $counting, string $sort, int $page, int $perPage, bool $worked): array
    {
        // Only what the order reads, so that an index may hold it all.
        $columns = match ($sort) {
            'name', 'number', 'balance' => ['id', 'member_number', 'search_name'],
            default => ['id', 'member_number', 'search_name', 'created_at', 'last_checkin_at'],
        };
        if (isset(self::COLUMN_SORTS[$sort]) && ! in_array(self::COLUMN_SORTS[$sort][0], $columns, true)) {
            $columns[] = self::COLUMN_SORTS[$sort][0];
        }
        $members->select(array_map(static fn (string $column): string => 'gym_members.' . $column, $columns));
        if ($sort === 'balance') {
            $members->selectSub(self::balance($gym), 'balance_due');
        }

        $query = DB::query()->fromSub($members, 'm');
        $this->order($query, $sort);
        if ($worked) {
            // One query gives the page and the number of members it is taken
            // from, so the filters are worked out once.
            $found = (clone $query)->select('m.id')->selectRaw('count(*) over () as total_rows')->forPage($page, $perPage)->get();
            $total = $found->isEmpty() ? ($page > 1 ? (clone $query)->count() : 0) : (int) $found[0]->total_rows;
        } else {
            $total = $counting->count();
            $found = null;
        }
        if ($found === null || ($found->isEmpty() && $page > 1)) {
            // A page past the end is answered as the last page (an empty list has one).
            $page = min($page, Paging::lastPage($total, $perPage));
            $found = (clone $query)->select('m.id')->forPage($page, $perPage)->get();
        }

        return [$found->pluck('id')->all(), $page, $total];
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
        // Names of deleted plans and groups included: the membership keeps them.
        $names = static function (string $table, string $column) use ($gym, $memberships): array {
            $ids = $memberships->pluck($column)->filter()->unique()->values()->all();

            return $ids === [] ? [] : DB::table($table)->where('gym_id', $gym->id)->whereIn('id', $ids)->pluck('name', 'id')->all();
        };
        $planNames = $names('plans', 'plan_id');
        $groupNames = $names('groups', 'group_id');

        $summary = static function (?string $id) use ($memberships, $today, $planNames, $groupNames): ?array {
            $membership = $id !== null ? $memberships->get($id) : null;

            return $membership !== null ? MembershipSummary::of($membership, $today, $planNames, $groupNames) : null;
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
                'photo' => $m->photo !== null ? asset('storage/' . $m->photo) : null,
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
     * `current_id` (membership ids or null) and `balance_due`.
     */
    public static function annotate(Builder $members, Gym $gym, string $today): Builder
    {
        $current = self::current(self::memberships($gym), $today, 'ms.')->select('ms.id')
            ->orderByDesc('ms.end_date')->orderBy('ms.created_at')->orderBy('ms.id')->limit(1);

        return $members->select('gym_members.*')
            ->selectSub(self::latest($gym)->select('ms.id'), 'latest_id')
            ->selectSub($current, 'current_id')
            ->selectSub(self::balance($gym), 'balance_due');
    }

    /**
     * Narrows members to those with some membership and none current on
     * the day: every membership ending before the day settles it from the
     * member's row; a member with one ending on the day or later is kept
     * when no membership of theirs is current. Where every member is read
     * (a count), the current memberships' members are worked out once as a
     * set; for a page read in an index's order, which stops at its last
     * row, each member passed is looked up (correlated).
     */
    private static function expired(Builder $members, Gym $gym, string $today, bool $readsAll): void
    {
        $members->whereNotNull('gym_members.memberships_end_date')
            ->where(static function (Builder $q) use ($gym, $today, $readsAll): void {
                $q->where('gym_members.memberships_end_date', '<', $today);
                if ($readsAll) {
                    $q->orWhereNotIn('gym_members.id', self::current(self::ofGym($gym, 'memberships'), $today));
                } else {
                    $q->addWhereExistsQuery(self::current(self::memberships($gym), $today, 'ms.'), 'or', true);
                }
            });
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

    /** The member's memberships that are not canceled. */
    private static function notCanceled(Gym $gym): Builder
    {
        return self::memberships($gym)->where('ms.status', '<>', Membership::CANCELED);
    }

    /** The member's latest membership: not canceled, ending last, the first created on a tie. */
    private static function latest(Gym $gym): Builder
    {
        return self::notCanceled($gym)->orderByDesc('ms.end_date')->orderBy('ms.created_at')->orderBy('ms.id')->limit(1);
    }

    /** Narrows memberships to those active on the day: status active, within their days, sessions left. */
    private static function current(Builder $memberships, string $today, string $as = ''): Builder
    {
        return ActiveMemberships::on($memberships, $today, $as);
    }

    /** What the member's unsettled debts still hold, to the cent. */
    private static function balance(Gym $gym): Builder
    {
        return DB::table('debts as d')->selectRaw('round(coalesce(sum(d.amount - d.paid_amount), 0), 2)')
            ->where('d.gym_id', $gym->id)->whereColumn('d.gym_member_id', 'gym_members.id')
            ->whereNull('d.settled_at');
    }

    /** Blanks (Unicode ones included) off both ends. */
    private static function trim(string $text): string
    {
        return preg_replace('/^\s+|\s+$/u', '', $text) ?? trim($text);
    }

    private function search(Builder $members, string $q): void
    {
        if ($q === '') {
            return;
        }
        $members->where(static function (Builder $w) use ($q): void {
            Like::where($w, 'gym_members.search_name', SearchName::of($q));
            // A member number as written ("007" is not member 7); member
            // numbers are below 10^9, so a longer number is no member's.
            if (preg_match('/^(0|[1-9]\d{0,8})$/D', $q) === 1) {
                $w->orWhere('gym_members.member_number', (int) $q);
            }
            $digits = preg_replace('/\D+/', '', $q) ?? '';
            // A text of only blanks and signs has no digits to look for.
            if ($digits !== '' && preg_match('/^\+?[\d\s\-().]{8,20}$/D', $q) === 1) {
                $w->orWhere('gym_members.phone', 'like', '%' . substr($digits, -9) . '%');
            }
            $w->orWhere('gym_members.card_code', strtoupper($q));
        });
    }

    private function order(Builder $query, string $sort): void
    {
        if (isset(self::COLUMN_SORTS[$sort])) {
            // Members without a value last, then by number.
            [$column, $direction] = self::COLUMN_SORTS[$sort];
            $query->orderByRaw("case when m.$column is null then 1 else 0 end")->orderBy('m.' . $column, $direction)->orderBy('m.member_number');

            return;
        }
        match ($sort) {
            'name' => $query->orderBy('m.search_name')->orderBy('m.member_number'),
            'number' => $query->orderBy('m.member_number'),
            'balance' => $query->orderByDesc('m.balance_due')->orderBy('m.search_name')->orderBy('m.member_number'),
            default => $query->orderByDesc('m.created_at')->orderByDesc('m.member_number'),
        };
    }
}

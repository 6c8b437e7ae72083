<?php

namespace App\Services\Desk;

use App\Models\Group;
use App\Models\Gym;
use App\Models\Plan;
use App\Services\Catalog\Groups;
use App\Services\Catalog\Plans;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The desk copy: the gym's data that a front desk keeps on its PC to keep
 * working while it cannot reach the server (GET /gyms/{g}/desk/data).
 *
 * Full (no `since`): every member outside the bin with all their
 * memberships and all their debts, the gym's payments of the last
 * PAYMENT_DAYS days, its check-ins and drop-ins of the last VISIT_DAYS
 * days, the gym, its plans and groups (deleted ones too, marked `deleted`,
 * with `sort_order` = their place in the plans and groups lists), and its
 * drop-in types.
 *
 * Delta (`since` = the `generated_at` of the desk's last copy; `partial`
 * true): the members changed since, each with ALL their memberships (the
 * desk replaces a member's memberships by those it receives), the
 * memberships, payments, check-ins and drop-ins changed since (memberships
 * also when a visit on them changed their week's count), and `removed`:
 * the members gone to the bin or deleted for good since and the
 * memberships deleted for good since. The gym, plans, groups, debts and
 * drop-in types always come in full. A `since` older than the removals
 * are remembered (ChangeWindow) is answered in full.
 *
 * `generated_at` is taken before anything is read; "changed since" reads
 * from a little before `since` (ChangeWindow), so a row written while an
 * export was being read is in the next delta.
 *
 * A delta reads the changed rows through the tables' change-time indexes
 * (gym, updated_at) and the week's visits of its own memberships only, so
 * it costs what changed; what always comes in full (the debts above all)
 * still grows with the gym.
 */
final class DeskCopy
{
    public const PAYMENT_DAYS = 365;

    public const VISIT_DAYS = 60;

    public function __construct(private Removals $removals, private Plans $plans, private Groups $groups)
    {
    }

    /** Writes the export's `data` object to the stream. */
    public function export(Gym $gym, ?Carbon $since, JsonStream $out): void
    {
        $now = ChangeWindow::now();
        $from = $since !== null && ChangeWindow::deltaPossible($since, $now) ? ChangeWindow::changedFrom($since) : null;
        $rows = new DeskRows($gym);
        $weekStart = CheckinWeek::start($gym, $now);
        $paymentsFrom = $now->copy()->subDays(self::PAYMENT_DAYS)->format('Y-m-d H:i:s');
        $visitsFrom = $now->copy()->subDays(self::VISIT_DAYS)->format('Y-m-d H:i:s');
        $visits = $from === null ? CheckinWeek::visits($gym, $weekStart) : null;
        // Read before the members: a member moved to the bin meanwhile is then
        // missing from both lists this time and listed as removed next time,
        // rather than in both (the desk applies the removals first).
        $removed = $this->removed($gym, $from);
        $members = $from === null ? self::listed($gym)->orderBy('member_number')->cursor() : self::changedMembers($gym, $from);

        $out->open()
            ->field('generated_at', ChangeWindow::iso($now))
            ->field('partial', $from !== null)
            ->field('gym', $this->gym($gym))
            ->field('plans', $this->planRows($gym))
            ->field('groups', $this->groupRows($gym))
            ->list('debts', $this->debts($gym)->cursor(), [$rows, 'debt'])
            ->list('drop_in_types', DB::table('drop_in_types')->where('gym_id', $gym->id)->orderBy('name')->orderBy('id')->cursor(), [$rows, 'dropInType'])
            ->list('members', $members, [$rows, 'member'])
            ->list('memberships', $this->membershipRows($gym, $from, $weekStart, $visits, $rows), static fn (array $row): array => $row)
            ->list('payments', self::changed(DB::table('payments')->where('gym_id', $gym->id)->where('paid_at', '>=', $paymentsFrom), $from)->cursor(), [$rows, 'payment'])
            ->list('checkins', self::changed(DB::table('checkins')->where('gym_id', $gym->id)->where('occurred_at', '>=', $visitsFrom), $from)->cursor(), [$rows, 'checkin'])
            ->list('drop_ins', self::changed(DB::table('drop_ins')->where('gym_id', $gym->id)->where('occurred_at', '>=', $visitsFrom), $from)->cursor(), [$rows, 'dropIn'])
            ->field('removed', $removed)
            ->close();
    }

    /** The gym's members outside the bin. */
    private static function listed(Gym $gym): Builder
    {
        return DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at');
    }

    /**
     * The rows of memberships(), each with its visits this week: those of
     * the whole gym's week when given (a full copy), else read for the
     * delta's memberships only, once they are known.
     *
     * @param  ?array<string, int>  $visits
     * @return iterable<array<string, mixed>>
     */
    private function membershipRows(Gym $gym, ?string $from, string $weekStart, ?array $visits, DeskRows $rows): iterable
    {
        $memberships = $this->memberships($gym, $from);
        if ($visits === null) {
            $memberships = iterator_to_array($memberships, false);
            $visits = CheckinWeek::visitsOf($gym, $weekStart, array_map(static fn (object $ms): string => $ms->id, $memberships));
        }
        foreach ($memberships as $ms) {
            yield $rows->membership($ms, $visits[$ms->id] ?? 0);
        }
    }

    /**
     * The members outside the bin changed at or after the stored time, by
     * number: found through the change-time index, then put in order (an
     * order by number in the query would have the database walk every
     * member by number).
     *
     * @return list<object>
     */
    private static function changedMembers(Gym $gym, string $from): array
    {
        $members = self::changed(self::listed($gym), $from)->get()->all();
        usort($members, static fn (object $a, object $b): int => (int) $a->member_number <=> (int) $b->member_number);

        return $members;
    }

    /** Narrows a query to the rows changed at or after the stored time (all rows when null). */
    private static function changed(Builder $query, ?string $from): Builder
    {
        return $from === null ? $query : $query->where('updated_at', '>=', $from);
    }

    /** @return array<string, mixed> */
    private function gym(Gym $gym): array
    {
        $gym = $gym->fresh();
        $api = $gym->toApi();

        return [
            'id' => $api['id'],
            'name' => $api['name'],
            'code' => $api['code'],
            'logo' => $api['logo'],
            'phone' => $api['phone'],
            'timezone' => $api['timezone'],
            'currency' => $api['currency'],
            'next_member_number' => (int) $gym->next_member_number,
        ];
    }

    /**
     * The plans as the plans list shows them (hidden ones included), then
     * the deleted ones.
     *
     * @return list<array<string, mixed>>
     */
    private function planRows(Gym $gym): array
    {
        $rows = array_map(static fn (array $plan): array => $plan + ['deleted' => false], $this->plans->list($gym, true));
        $deleted = Plan::onlyTrashed()->where('gym_id', $gym->id)->orderBy('price')->orderBy('name')->orderBy('id')->get();
        foreach ($deleted as $plan) {
            $rows[] = $this->plans->toApi($gym, $plan) + ['deleted' => true];
        }

        return self::numbered($rows);
    }

    /** @return list<array<string, mixed>> */
    private function groupRows(Gym $gym): array
    {
        $rows = array_map(static fn (array $group): array => $group + ['deleted' => false], $this->groups->list($gym, true));
        $deleted = Group::onlyTrashed()->where('gym_id', $gym->id)->orderBy('name')->orderBy('id')->get();
        foreach ($deleted as $group) {
            $rows[] = $this->groups->toApi($gym, $group) + ['deleted' => true];
        }

        return self::numbered($rows);
    }

    /**
     * @param  list<array<string, mixed>>  $rows
     * @return list<array<string, mixed>>
     */
    private static function numbered(array $rows): array
    {
        foreach ($rows as $i => &$row) {
            $row['sort_order'] = $i;
        }

        return $rows;
    }

    /** Every debt of the members outside the bin, with the plan name of its membership. */
    private function debts(Gym $gym): Builder
    {
        return DB::table('debts as d')
            ->leftJoin('memberships as ms', 'ms.id', '=', 'd.membership_id')
            ->leftJoin('plans as p', 'p.id', '=', 'ms.plan_id')
            ->where('d.gym_id', $gym->id)
            ->whereExists(static fn (Builder $q) => $q->selectRaw('1')->from('gym_members as m')
                ->whereColumn('m.id', 'd.gym_member_id')->where('m.gym_id', $gym->id)->whereNull('m.deleted_at'))
            ->orderBy('d.created_at')->orderBy('d.seq')->orderBy('d.id')
            ->select(['d.*', 'p.name as plan_name']);
    }

    /**
     * The memberships of the members outside the bin: all of them, or those
     * changed since the time, every membership of a member changed since,
     * and those whose week's visits changed (a visit on them since).
     *
     * @return iterable<object>
     */
    private function memberships(Gym $gym, ?string $from): iterable
    {
        if ($from === null) {
            yield from DB::table('memberships as ms')
                ->join('gym_members as m', 'm.id', '=', 'ms.gym_member_id')
                ->where('ms.gym_id', $gym->id)->where('m.gym_id', $gym->id)->whereNull('m.deleted_at')
                ->select('ms.*')->cursor();

            return;
        }

        // Each part is found through its own index first, then kept when its
        // member is outside the bin.
        $listed = static fn (): Builder => DB::table('memberships as ms')->where('ms.gym_id', $gym->id)
            ->whereExists(static fn (Builder $q) => $q->selectRaw('1')->from('gym_members as m')
                ->whereColumn('m.id', 'ms.gym_member_id')->where('m.gym_id', $gym->id)->whereNull('m.deleted_at'))
            ->select('ms.*');
        $parts = [
            $listed()->where('ms.updated_at', '>=', $from),
            $listed()->whereIn('ms.gym_member_id', self::changed(self::listed($gym), $from)->select('id')),
            $listed()->whereIn('ms.id', DB::table('checkins')->where('gym_id', $gym->id)
                ->where('updated_at', '>=', $from)->whereNotNull('membership_id')->select('membership_id')),
        ];
        $seen = [];
        foreach ($parts as $query) {
            foreach ($query->cursor() as $ms) {
                if (! isset($seen[$ms->id])) {
                    $seen[$ms->id] = true;
                    yield $ms;
                }
            }
        }
    }

    /** @return array{members: list<string>, memberships: list<string>} */
    private function removed(Gym $gym, ?string $from): array
    {
        if ($from === null) {
            return ['members' => [], 'memberships' => []];
        }
        return ['members' => $this->removals->members($gym, $from), 'memberships' => $this->removals->since($gym, Removals::MEMBERSHIPS, $from)];
    }
}

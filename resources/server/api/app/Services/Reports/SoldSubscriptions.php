<?php

namespace App\Services\Reports;

use App\Models\Gym;
use App\Services\Desk\DeskRows;
use App\Support\Paging;
use Illuminate\Support\Facades\DB;

/**
 * The memberships sold in a period of gym-local days (created in it),
 * newest first, one page at a time: the member (members in the bin
 * included: the sale was theirs), the plan's and group's names (deleted
 * ones keep theirs; plan_name null for a custom membership), the status,
 * the end date, who sold it, what was paid and the price. Two queries a
 * page: the count and the page with its joins.
 */
final class SoldSubscriptions
{
    public const PER_PAGE = 20;

    public const MAX_PER_PAGE = 100;

    /**
     * @param array{page?: mixed, per_page?: mixed} $paging
     * @return array{data: list<array<string, mixed>>, meta: array<string, int|null>}
     */
    public function page(Gym $gym, string $start, string $end, array $paging): array
    {
        [$from, $until] = Periods::range($gym, $start, $end);
        $perPage = min(self::MAX_PER_PAGE, max(1, (int) ($paging['per_page'] ?? self::PER_PAGE)));
        $query = DB::table('memberships as ms')->where('ms.gym_id', $gym->id)
            ->where('ms.created_at', '>=', Periods::bound($from))->where('ms.created_at', '<', Periods::bound($until));
        $total = (clone $query)->count();
        $page = min(max(1, (int) ($paging['page'] ?? 1)), Paging::lastPage($total, $perPage));

        $rows = $query
            ->leftJoin('gym_members as m', static fn ($j) => $j->on('m.id', '=', 'ms.gym_member_id')->on('m.gym_id', '=', 'ms.gym_id'))
            ->leftJoin('plans as p', static fn ($j) => $j->on('p.id', '=', 'ms.plan_id')->on('p.gym_id', '=', 'ms.gym_id'))
            ->leftJoin('groups as g', static fn ($j) => $j->on('g.id', '=', 'ms.group_id')->on('g.gym_id', '=', 'ms.gym_id'))
            ->leftJoin('users as u', 'u.id', '=', 'ms.approved_by')
            ->orderByDesc('ms.created_at')->orderByDesc('ms.id')
            ->forPage($page, $perPage)
            ->get([
                'ms.id', 'ms.created_at', 'ms.gym_member_id', 'm.full_name', 'ms.plan_id', 'p.name as plan_name',
                'g.name as group_name', 'ms.status', 'ms.start_date', 'ms.end_date', 'u.name as sold_by', 'ms.amount_paid', 'ms.price',
            ]);

        return [
            'data' => $rows->map(static fn (object $r): array => [
                'id' => $r->id,
                'created_at' => DeskRows::instant($r->created_at),
                'member' => $r->full_name !== null ? ['id' => $r->gym_member_id, 'full_name' => $r->full_name] : null,
                'plan_id' => $r->plan_id,
                'plan_name' => $r->plan_id === null ? null : $r->plan_name,
                'group_name' => $r->group_name,
                'status' => $r->status,
                'start_date' => DeskRows::date($r->start_date),
                'end_date' => DeskRows::date($r->end_date),
                'sold_by' => $r->sold_by,
                'amount_paid' => DeskRows::money($r->amount_paid),
                'price' => DeskRows::money($r->price),
            ])->values()->all(),
            'meta' => Paging::meta($page, $perPage, $total, $rows->count()),
        ];
    }
}

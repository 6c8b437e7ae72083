<?php

namespace App\Services\Reports;

use App\Models\Gym;
use App\Services\Desk\DeskRows;
use App\Services\Shop\CashDrawer;
use App\Support\Money;
use App\Support\Paging;
use Illuminate\Support\Facades\DB;

/**
 * The gym's payments, newest first (paid_at, then created_at, then id),
 * one page at a time, narrowed by:
 * - a period of gym-local days (start_date and/or end_date, both included:
 *   a payment at 00:30 local time on the 1st belongs to the 1st, whatever
 *   its UTC date);
 * - `source` (membership, debt, drop_in, shop, other) and `status`
 *   (succeeded, refunded).
 *
 * Each payment comes with its single session's visitor name, its member
 * (null once the member is in the bin or deleted), its membership with the
 * plan's name, and who recorded it. With $withSum, meta.sum is the sum of
 * the amounts of the WHOLE filtered list (every page), from the database.
 * The desk's offline view answers the same list by the same rules
 * (web/src/lib/offline/desk-view.ts), and both run tests/cases/payments-list.json.
 * Two queries a page: the count (and sum), and the page with its joins.
 */
final class PaymentList
{
    public const SOURCES = CashDrawer::SOURCES;

    public const PER_PAGE = 15;

    public const MAX_PER_PAGE = 100;

    /**
     * @param array{start_date?: ?string, end_date?: ?string, source?: ?string, status?: ?string, page?: mixed, per_page?: mixed} $filters
     * @return array{data: list<array<string, mixed>>, meta: array<string, mixed>}
     */
    public function page(Gym $gym, array $filters, bool $withSum): array
    {
        $perPage = min(self::MAX_PER_PAGE, max(1, (int) ($filters['per_page'] ?? self::PER_PAGE)));
        $query = DB::table('payments as p')->where('p.gym_id', $gym->id);
        if (($filters['start_date'] ?? null) !== null) {
            $query->where('p.paid_at', '>=', Periods::bound(Periods::dayStart($gym, $filters['start_date'])));
        }
        if (($filters['end_date'] ?? null) !== null) {
            $query->where('p.paid_at', '<', Periods::bound(Periods::range($gym, $filters['end_date'], $filters['end_date'])[1]));
        }
        foreach (['source', 'status'] as $column) {
            if (($filters[$column] ?? null) !== null && $filters[$column] !== '') {
                $query->where('p.' . $column, $filters[$column]);
            }
        }

        $totals = (clone $query)->first([DB::raw('count(*) as n'), DB::raw('coalesce(sum(p.amount), 0) as total')]);
        $total = (int) $totals->n;
        $page = min(max(1, (int) ($filters['page'] ?? 1)), Paging::lastPage($total, $perPage));

        $rows = $query
            ->leftJoin('gym_members as m', static fn ($j) => $j->on('m.id', '=', 'p.gym_member_id')->on('m.gym_id', '=', 'p.gym_id')->whereNull('m.deleted_at'))
            ->leftJoin('memberships as ms', static fn ($j) => $j->on('ms.id', '=', 'p.membership_id')->on('ms.gym_id', '=', 'p.gym_id'))
            ->leftJoin('plans as pl', static fn ($j) => $j->on('pl.id', '=', 'ms.plan_id')->on('pl.gym_id', '=', 'p.gym_id'))
            ->leftJoin('drop_ins as d', static fn ($j) => $j->on('d.id', '=', 'p.gym_drop_in_id')->on('d.gym_id', '=', 'p.gym_id'))
            ->leftJoin('users as u', 'u.id', '=', 'p.recorded_by')
            ->orderByDesc('p.paid_at')->orderByDesc('p.created_at')->orderByDesc('p.id')
            ->forPage($page, $perPage)
            ->get([
                'p.*', 'm.id as member_id', 'm.full_name as member_name', 'ms.id as ms_id', 'ms.plan_id as ms_plan_id',
                'pl.name as plan_name', 'd.name as drop_in_name', 'u.name as recorded_by_name',
            ]);

        $meta = Paging::meta($page, $perPage, $total, $rows->count());
        if ($withSum) {
            $meta['sum'] = Money::value(Money::cents((string) $totals->total));
        }

        return ['data' => $rows->map(static fn (object $p): array => self::row($p))->values()->all(), 'meta' => $meta];
    }

    /** @return array<string, mixed> */
    private static function row(object $p): array
    {
        return [
            'id' => $p->id,
            'paid_at' => DeskRows::instant($p->paid_at),
            'amount' => DeskRows::money($p->amount),
            'currency' => $p->currency,
            'status' => $p->status,
            'payment_method' => $p->payment_method,
            'source' => $p->source,
            'description' => $p->description,
            'gym_member_id' => $p->gym_member_id,
            'membership_id' => $p->membership_id,
            'gym_drop_in_id' => $p->gym_drop_in_id,
            'shop_order_id' => $p->shop_order_id ?? null,
            'drop_in_name' => $p->drop_in_name,
            'member' => $p->member_id !== null ? ['id' => $p->member_id, 'full_name' => $p->member_name] : null,
            'membership' => $p->ms_id !== null ? [
                'id' => $p->ms_id,
                'plan_id' => $p->ms_plan_id,
                'plan' => $p->plan_name !== null ? ['name' => $p->plan_name] : null,
            ] : null,
            'recorded_by' => $p->recorded_by_name !== null ? ['name' => $p->recorded_by_name] : null,
            'refunded_at' => DeskRows::instant($p->refunded_at),
            'refund_reason' => $p->refund_reason,
            'created_at' => DeskRows::instant($p->created_at),
        ];
    }
}

<?php

namespace App\Services\Shop;

use App\Models\Gym;
use App\Support\Paging;
use Carbon\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The gym's stock history, newest first (movements of the same instant in
 * the reverse of the order they were recorded, so that each product's
 * "stock after" reads in sequence): every movement with its product,
 * the order or delivery behind it and who recorded it, one page at a time,
 * read in one query with joins.
 */
final class Movements
{
    public const PER_PAGE = 20;

    public const MAX_PER_PAGE = 100;

    /**
     * @param array{reason?: ?string, product_id?: ?string, page?: mixed, per_page?: mixed} $filters
     * @return array{data: list<array<string, mixed>>, meta: array<string, int|null>}
     */
    public function page(Gym $gym, array $filters): array
    {
        $perPage = min(self::MAX_PER_PAGE, max(1, (int) ($filters['per_page'] ?? self::PER_PAGE)));
        $query = DB::table('stock_movements as m')->where('m.gym_id', $gym->id);
        if (($filters['reason'] ?? null) !== null) {
            $query->where('m.reason', $filters['reason']);
        }
        if (($filters['product_id'] ?? null) !== null) {
            $query->where('m.product_id', $filters['product_id']);
        }
        $total = (clone $query)->count();
        $page = min(max(1, (int) ($filters['page'] ?? 1)), Paging::lastPage($total, $perPage));

        $rows = $query
            ->leftJoin('products as p', static fn ($j) => $j->on('p.id', '=', 'm.product_id')->on('p.gym_id', '=', 'm.gym_id'))
            ->leftJoin('shop_orders as o', static fn ($j) => $j->on('o.id', '=', 'm.shop_order_id')->on('o.gym_id', '=', 'm.gym_id'))
            ->leftJoin('purchases as d', static fn ($j) => $j->on('d.id', '=', 'm.purchase_id')->on('d.gym_id', '=', 'm.gym_id'))
            ->leftJoin('users as u', 'u.id', '=', 'm.user_id')
            ->orderByDesc('m.created_at')->orderByDesc('m.seq')->orderByDesc('m.id')
            ->forPage($page, $perPage)
            ->get([
                'm.id', 'm.created_at', 'm.reason', 'm.change', 'm.stock_after', 'm.note',
                'm.product_id', 'p.name as product_name', 'p.unit as product_unit',
                'm.shop_order_id', 'o.number as order_number',
                'm.purchase_id', 'd.number as purchase_number',
                'm.user_id', 'u.name as user_name',
            ]);

        return [
            'data' => $rows->map(static fn (object $m): array => [
                'id' => $m->id,
                'created_at' => $m->created_at !== null ? Carbon::parse($m->created_at, 'UTC')->utc()->toIso8601ZuluString() : null,
                'product' => $m->product_name !== null ? ['id' => $m->product_id, 'name' => $m->product_name, 'unit' => $m->product_unit] : null,
                'reason' => $m->reason,
                'change' => (int) $m->change,
                'stock_after' => $m->stock_after === null ? null : (int) $m->stock_after,
                'order' => $m->order_number !== null ? ['id' => $m->shop_order_id, 'number' => (int) $m->order_number] : null,
                'purchase' => $m->purchase_number !== null ? ['id' => $m->purchase_id, 'number' => (int) $m->purchase_number] : null,
                'note' => $m->note,
                'user' => $m->user_name !== null ? ['name' => $m->user_name] : null,
            ])->values()->all(),
            'meta' => Paging::meta($page, $perPage, $total, $rows->count()),
        ];
    }
}

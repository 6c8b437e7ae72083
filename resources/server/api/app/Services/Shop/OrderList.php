<?php

namespace App\Services\Shop;

use App\Models\Gym;
use App\Models\ShopOrder;
use App\Services\Reports\Periods;
use App\Support\Paging;

/**
 * The gym's orders of one status, one page at a time, newest first by the
 * instant that status is about: completed_at for the sales, canceled_at
 * for the canceled orders, created_at for the app orders still waiting.
 * `date` keeps one calendar day of the gym (its midnight to the next, in
 * its time zone) of that instant; `number` one order. Each page is the
 * count, the orders and OrderAnswer::many's few queries, whatever its
 * length.
 */
final class OrderList
{
    public const PER_PAGE = 20;

    public const MAX_PER_PAGE = 100;

    /** The instant each status lists and filters by. */
    private const INSTANT = [
        ShopOrder::COMPLETED => 'completed_at',
        ShopOrder::CANCELED => 'canceled_at',
        ShopOrder::PENDING => 'created_at',
    ];

    public const STATUSES = [ShopOrder::PENDING, ShopOrder::COMPLETED, ShopOrder::CANCELED];

    /**
     * @param  array{status?: ?string, page?: mixed, per_page?: mixed, date?: ?string, number?: mixed}  $filters  the validated query
     * @return array{data: list<array<string, mixed>>, meta: array<string, int|null>}
     */
    public function page(Gym $gym, array $filters): array
    {
        $status = $filters['status'] ?? ShopOrder::COMPLETED;
        $instant = self::INSTANT[$status];
        $perPage = min(self::MAX_PER_PAGE, max(1, (int) ($filters['per_page'] ?? self::PER_PAGE)));

        $query = ShopOrder::query()->where('gym_id', $gym->id)->where('status', $status);
        if (($filters['date'] ?? null) !== null) {
            [$from, $until] = Periods::dayBounds($gym, $filters['date']);
            $query->where($instant, '>=', $from)->where($instant, '<', $until);
        }
        if (($filters['number'] ?? null) !== null) {
            $query->where('number', (int) $filters['number']);
        }

        $total = (clone $query)->count();
        $page = min(max(1, (int) ($filters['page'] ?? 1)), Paging::lastPage($total, $perPage));
        $orders = $query->orderByDesc($instant)->orderByDesc('number')->forPage($page, $perPage)->get();

        return [
            'data' => OrderAnswer::many($orders),
            'meta' => Paging::meta($page, $perPage, $total, $orders->count()),
        ];
    }
}

<?php

namespace App\Services\Checkin;

use App\Models\Gym;
use App\Services\Members\MemberList;
use Illuminate\Support\Facades\DB;

/**
 * The members a desk looks up to check one in by hand: the members list's
 * search (MemberList: name, member number, phone, card code), 8 a page
 * unless asked otherwise, each row with the member's card number and
 * fingerprint id besides.
 *
 * Everyone who records attendance may search, trainers too, who see no
 * money: a row says who the member is and where their membership stands
 * (what the status badge reads), never what it cost, what was paid or what
 * is owed.
 */
final class DoorMemberSearch
{
    public const PER_PAGE = 8;

    public const ROW = ['id', 'full_name', 'photo', 'member_number', 'phone', 'status', 'badge_number', 'device_pin',
        'current_membership', 'latest_membership'];

    public const MEMBERSHIP = ['id', 'plan', 'start_date', 'end_date', 'status', 'is_active', 'days_remaining',
        'sessions_remaining', 'is_expiring_soon', 'is_upcoming'];

    public function __construct(private MemberList $list)
    {
    }

    /**
     * @param  array{q?: ?string, page?: mixed, per_page?: mixed}  $query
     * @return array{data: list<array<string, mixed>>, meta: array<string, mixed>}
     */
    public function page(Gym $gym, array $query): array
    {
        $page = $this->list->page($gym, [
            'q' => $query['q'] ?? null,
            'page' => $query['page'] ?? 1,
            'per_page' => $query['per_page'] ?? self::PER_PAGE,
        ]);
        $ids = array_column($page['data'], 'id');
        $cards = $ids === [] ? collect() : DB::table('gym_members')->where('gym_id', $gym->id)->whereIn('id', $ids)
            ->get(['id', 'badge_number', 'device_pin'])->keyBy('id');

        $rows = [];
        foreach ($page['data'] as $row) {
            $card = $cards->get($row['id']);
            $row['badge_number'] = $card->badge_number ?? null;
            $row['device_pin'] = $card->device_pin ?? null;
            foreach (['current_membership', 'latest_membership'] as $key) {
                $row[$key] = ($row[$key] ?? null) !== null ? self::only(self::MEMBERSHIP, $row[$key]) : null;
            }
            $rows[] = self::only(self::ROW, $row);
        }

        return ['data' => $rows, 'meta' => $page['meta']];
    }

    /**
     * @param  list<string>  $keys
     * @param  array<string, mixed>  $values
     * @return array<string, mixed> the keys in their order, with their values
     */
    private static function only(array $keys, array $values): array
    {
        return array_merge(array_fill_keys($keys, null), array_intersect_key($values, array_flip($keys)));
    }
}

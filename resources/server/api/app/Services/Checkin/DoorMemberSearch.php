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
 */
final class DoorMemberSearch
{
    public const PER_PAGE = 8;

    private const ROW = ['id', 'full_name', 'photo', 'member_number', 'phone', 'status', 'badge_number', 'device_pin',
        'current_membership', 'latest_membership', 'balance_due'];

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
            $rows[] = array_merge(array_flip(self::ROW), array_intersect_key($row, array_flip(self::ROW)));
        }

        return ['data' => $rows, 'meta' => $page['meta']];
    }
}

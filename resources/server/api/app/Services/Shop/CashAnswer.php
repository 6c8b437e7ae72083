<?php

namespace App\Services\Shop;

use App\Models\CashSession;
use App\Models\Gym;
use App\Support\Money;
use App\Support\Paging;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * A cash session as the API answers it: its opening and closing, who did
 * them ({name} or null), the amounts, and its `figures` (what the drawer
 * should hold over its period, CashDrawer::totals) — null in the list of
 * past closings, which shows the kept amounts only.
 */
final class CashAnswer
{
    public const PER_PAGE = 20;

    /** @return array<string, mixed> */
    public static function of(CashSession $session, ?Carbon $until = null): array
    {
        $ids = array_values(array_filter([$session->opened_by, $session->closed_by], static fn ($id) => $id !== null));
        $names = $ids === [] ? [] : DB::table('users')->whereIn('id', array_unique($ids))->pluck('name', 'id')->all();

        return self::row($session, $names[$session->opened_by] ?? null, $names[$session->closed_by] ?? null, self::figures(CashDrawer::totals($session, $until)));
    }

    /**
     * The gym's closed sessions, newest first, $page of PER_PAGE, with the
     * opener's and closer's names read in the same query.
     *
     * @return array{data: list<array<string, mixed>>, meta: array<string, int|null>}
     */
    public static function closed(Gym $gym, int $page): array
    {
        $query = CashSession::query()->where('cash_sessions.gym_id', $gym->id)->whereNotNull('cash_sessions.closed_at');
        $total = (clone $query)->count();
        $page = max(1, $page);
        $sessions = $query
            ->leftJoin('users as opener', 'opener.id', '=', 'cash_sessions.opened_by')
            ->leftJoin('users as closer', 'closer.id', '=', 'cash_sessions.closed_by')
            ->orderByDesc('cash_sessions.closed_at')->orderByDesc('cash_sessions.id')
            ->offset(($page - 1) * self::PER_PAGE)->limit(self::PER_PAGE)
            ->get(['cash_sessions.*', 'opener.name as opener_name', 'closer.name as closer_name']);

        $rows = [];
        foreach ($sessions as $session) {
            $rows[] = self::row($session, $session->getAttribute('opener_name'), $session->getAttribute('closer_name'), null);
        }

        return ['data' => $rows, 'meta' => Paging::meta($page, self::PER_PAGE, $total, count($rows))];
    }

    /**
     * @param  array{expected: int, by_source: list<array{source: string, count: int, amount: int}>, given_back: int}  $totals  in cents
     * @return array{expected: int|float, by_source: list<array{source: string, count: int, amount: int|float}>, given_back: int|float}
     */
    public static function figures(array $totals): array
    {
        return [
            'expected' => Money::value($totals['expected']),
            'by_source' => array_map(static fn (array $s): array => ['source' => $s['source'], 'count' => $s['count'], 'amount' => Money::value($s['amount'])], $totals['by_source']),
            'given_back' => Money::value($totals['given_back']),
        ];
    }

    /** @return array<string, mixed> */
    private static function row(CashSession $session, ?string $openedBy, ?string $closedBy, ?array $figures): array
    {
        return [
            'id' => $session->id,
            'opened_at' => $session->opened_at?->toIso8601ZuluString(),
            'opened_by' => $openedBy !== null ? ['name' => $openedBy] : null,
            'opening_float' => $session->opening_float ?? 0,
            'closed_at' => $session->closed_at?->toIso8601ZuluString(),
            'closed_by' => $closedBy !== null ? ['name' => $closedBy] : null,
            'expected_cash' => $session->expected_cash,
            'counted_cash' => $session->counted_cash,
            'difference' => $session->difference,
            'note' => $session->note,
            'figures' => $figures,
        ];
    }
}

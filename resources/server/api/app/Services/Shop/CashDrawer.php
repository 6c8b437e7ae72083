<?php

namespace App\Services\Shop;

use App\Exceptions\ApiException;
use App\Models\CashSession;
use App\Models\Gym;
use App\Support\Instant;
use App\Support\Money;
use DateTimeInterface;
use Illuminate\Database\Query\Builder;
use Illuminate\Database\QueryException;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The gym's cash drawer, one session from its opening float to its count:
 *
 * - a gym has at most one open session: opening sets `open_gym_id` to the
 *   gym's id, whose unique index refuses a second one even when two desks
 *   open at the same moment ("cash_already_open", 409); closing sets it
 *   back to null;
 * - a session's period runs from its opening up to, not including, its
 *   closing (or up to now while it is open), on instants kept to the
 *   millisecond, so that a drawer closed and opened again within one second
 *   splits the money between its two sessions rather than counting it in
 *   both;
 * - a cash payment belongs to exactly one session: the one it names
 *   (cash_session_id), else the one whose period holds its paid_at.
 *   Closing names the session on every cash payment it counted that names
 *   none, so that a payment recorded before the closing stays the closed
 *   session's even when the next session opens at the very same instant;
 * - what the drawer should hold (totals()) is the float, plus the session's
 *   cash payments grouped by source (whatever became of them later), minus
 *   the cash given back in its period (money that left the drawer): cash
 *   payments refunded then and the money handed back on refunds of shop
 *   sales paid in cash;
 * - closing with the counted cash keeps the expected amount and the
 *   difference (counted − expected); none open is "cash_not_open" (409).
 *
 * A sale works with the drawer closed too: its payment then names no
 * session.
 */
final class CashDrawer
{
    /** The order in which the sources are listed; others follow by name. */
    public const SOURCES = ['membership', 'debt', 'drop_in', 'shop', 'other'];

    /** The gym's open session, or null when the drawer is closed. */
    public static function openSession(Gym $gym): ?CashSession
    {
        return CashSession::query()->where('gym_id', $gym->id)->where('open_gym_id', $gym->id)->first();
    }

    /** @param array<string, mixed> $body the validated body */
    public function open(Gym $gym, array $body, ?int $by, ?DateTimeInterface $at = null): CashSession
    {
        $now = Carbon::instance($at ?? Carbon::now());
        if (self::openSession($gym) !== null) {
            throw self::alreadyOpen();
        }
        $float = Money::cents($body['opening_float'] ?? null);

        try {
            // A savepoint of its own: a refused insert leaves the request's
            // transaction usable on PostgreSQL.
            return DB::transaction(static function () use ($gym, $by, $now, $float): CashSession {
                $session = new CashSession([
                    'gym_id' => $gym->id,
                    'open_gym_id' => $gym->id,
                    'opened_at' => $now,
                    'opened_by' => $by,
                    'opening_float' => Money::value($float),
                ]);
                $session->save();

                return $session;
            });
        } catch (QueryException $e) {
            if (in_array((string) $e->getCode(), ['23000', '23505'], true)) {
                throw self::alreadyOpen();
            }

            throw $e;
        }
    }

    /** @param array<string, mixed> $body the validated body */
    public function close(Gym $gym, array $body, ?int $by, ?DateTimeInterface $at = null): CashSession
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $counted = Money::cents($body['counted_cash'] ?? null);
        $note = trim((string) ($body['note'] ?? ''));

        return DB::transaction(static function () use ($gym, $by, $now, $counted, $note): CashSession {
            $session = CashSession::query()->where('gym_id', $gym->id)->where('open_gym_id', $gym->id)->lockForUpdate()->first()
                ?? throw self::notOpen();
            // The cash payments recorded so far are this session's, also
            // those of this very instant; then the figures are the closed
            // session's, as the list of closings and the next session see
            // them.
            self::cashOf($session, $now)->whereNull('cash_session_id')->update(['cash_session_id' => $session->id]);
            $session->closed_at = $now;
            $expected = self::totals($session)['expected'];

            // Only the close that still finds the session open counts.
            $closed = DB::table('cash_sessions')->where('id', $session->id)->where('open_gym_id', $gym->id)->update([
                'open_gym_id' => null,
                'closed_at' => Instant::text($now),
                'closed_by' => $by,
                'expected_cash' => Money::column($expected),
                'counted_cash' => Money::column($counted),
                'difference' => Money::column($counted - $expected),
                'note' => $note === '' ? null : $note,
                'updated_at' => Instant::text(Carbon::now()),
            ]);
            if ($closed !== 1) {
                throw self::notOpen();
            }

            return $session->refresh();
        });
    }

    /**
     * What the session's drawer should hold, in cents (the float plus the
     * cash taken per source minus the cash given back), over its period:
     * from opened_at up to closed_at (excluded), or while it is open up to
     * $until (else now, included). Every figure of the drawer comes from
     * here.
     *
     * @return array{expected: int, float: int, by_source: list<array{source: string, count: int, amount: int}>, given_back: int}
     */
    public static function totals(CashSession $session, ?DateTimeInterface $until = null): array
    {
        [$from, $to, $toOp] = self::period($session, $until);

        $rows = self::cashOf($session, $until)->groupBy('source')
            ->get(['source', DB::raw('COUNT(*) AS payments'), DB::raw('SUM(amount) AS total')]);
        $bySource = [];
        foreach ($rows as $row) {
            $bySource[] = ['source' => (string) $row->source, 'count' => (int) $row->payments, 'amount' => Money::cents((string) $row->total)];
        }
        $rank = array_flip(self::SOURCES);
        usort($bySource, static fn (array $a, array $b): int => ($rank[$a['source']] ?? PHP_INT_MAX) <=> ($rank[$b['source']] ?? PHP_INT_MAX) ?: strcmp($a['source'], $b['source']));

        $givenBack = Money::cents((string) (self::cash($session)->where('refunded_at', '>=', $from)->where('refunded_at', $toOp, $to)->sum('amount') ?? 0))
            + Money::cents((string) (DB::table('shop_refunds')->where('gym_id', $session->gym_id)->where('payment_method', 'cash')
                ->where('created_at', '>=', $from)->where('created_at', $toOp, $to)->sum('amount') ?? 0));

        $float = Money::cents($session->opening_float);
        $taken = array_sum(array_column($bySource, 'amount'));

        return ['expected' => $float + $taken - $givenBack, 'float' => $float, 'by_source' => $bySource, 'given_back' => $givenBack];
    }

    /** The session's cash payments: those that name it, and those in its period that name no session. */
    private static function cashOf(CashSession $session, ?DateTimeInterface $until): Builder
    {
        [$from, $to, $toOp] = self::period($session, $until);

        return self::cash($session)->where(static fn (Builder $q) => $q->where('cash_session_id', $session->id)
            ->orWhere(static fn (Builder $q) => $q->whereNull('cash_session_id')->where('paid_at', '>=', $from)->where('paid_at', $toOp, $to)));
    }

    private static function cash(CashSession $session): Builder
    {
        return DB::table('payments')->where('gym_id', $session->gym_id)->where('payment_method', 'cash');
    }

    /**
     * The bounds of the session's period as the instant columns hold them,
     * with the comparison of the end: up to its closing excluded, or up to
     * $until (else now) included while it is open.
     *
     * @return array{string, string, string}
     */
    private static function period(CashSession $session, ?DateTimeInterface $until): array
    {
        $from = Instant::text($session->opened_at);

        return $session->closed_at !== null
            ? [$from, Instant::text($session->closed_at), '<']
            : [$from, Instant::text($until ?? Carbon::now()), '<='];
    }

    private static function alreadyOpen(): ApiException
    {
        return new ApiException(409, 'cash_already_open', __('sales.errors.cash_already_open'));
    }

    private static function notOpen(): ApiException
    {
        return new ApiException(409, 'cash_not_open', __('sales.errors.cash_not_open'));
    }
}

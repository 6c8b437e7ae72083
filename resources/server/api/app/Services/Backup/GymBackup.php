<?php

namespace App\Services\Backup;

use App\Models\Gym;
use App\Services\Desk\ChangeWindow;
use App\Services\Desk\DeskRows;
use App\Services\Desk\JsonStream;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use stdClass;

/**
 * The copy of a gym's records that the desktop keeps in a folder on the PC,
 * readable without the program (GET /gyms/{g}/backup): the gym, its members
 * (those in the bin too, with their deleted_at; members deleted for good
 * are gone), plans (deleted ones too), memberships, debts, payments, visits
 * and single sessions.
 *
 * With `since`, payments, visits and single sessions are only those
 * created, changed, refunded, voided or canceled at or after it (the
 * desktop merges them into its previous copy); the other lists are always
 * whole. Stored times are to the second, so `since` counts from the start
 * of its second.
 *
 * A big gym has hundreds of thousands of rows: they are read with the
 * query builder, only the columns written, and each row is encoded as it is
 * read (JsonStream), without models and without holding the copy whole.
 * Money is written as JSON numbers, dates as 'YYYY-MM-DD', instants as ISO
 * 8601 UTC.
 */
final class GymBackup
{
    public const FORMAT = 1;

    /** Writes the backup's `data` object to the stream. */
    public function export(Gym $gym, ?Carbon $since, JsonStream $out): void
    {
        $now = ChangeWindow::now();
        $from = $since?->copy()->setTimezone('UTC')->startOfSecond()->format('Y-m-d H:i:s');
        $id = $gym->id;

        $out->open()
            ->field('format', self::FORMAT)
            ->field('gym', self::gym($gym->fresh() ?? $gym))
            ->field('generated_at', ChangeWindow::iso($now))
            ->field('since', $since !== null ? ChangeWindow::iso($since) : null)
            ->list('members', DB::table('gym_members')->where('gym_id', $id)->orderBy('member_number')
                ->select(['id', 'member_number', 'full_name', 'phone', 'gender', 'date_of_birth', 'status', 'card_code', 'guardian_name',
                    'guardian_phone', 'license_number', 'license_expires_on', 'medical_expires_on', 'joined_at', 'notes', 'deleted_at'])
                ->cursor(), [self::class, 'member'])
            ->list('plans', DB::table('plans')->where('gym_id', $id)->orderBy('name')->orderBy('id')
                ->select(['id', 'name', 'price', 'duration_days', 'sessions_limit', 'deleted_at'])
                ->cursor(), [self::class, 'plan'])
            ->list('memberships', DB::table('memberships')->where('gym_id', $id)->orderBy('start_date')->orderBy('id')
                ->select(['id', 'gym_member_id', 'plan_id', 'start_date', 'end_date', 'price', 'amount_paid', 'payment_status',
                    'sessions_total', 'sessions_used', 'status', 'canceled_at', 'notes'])
                ->cursor(), [self::class, 'membership'])
            ->list('payments', self::changed(DB::table('payments')->where('gym_id', $id), $from, 'refunded_at')
                ->orderBy('paid_at')->orderBy('id')
                ->select(['id', 'gym_member_id', 'membership_id', 'amount', 'currency', 'payment_method', 'status', 'description',
                    'paid_at', 'refunded_at', 'created_at'])
                ->cursor(), [self::class, 'payment'])
            ->list('visits', self::changed(DB::table('checkins')->where('gym_id', $id), $from, 'voided_at')
                ->orderBy('occurred_at')->orderBy('id')
                ->select(['id', 'gym_member_id', 'method', 'occurred_at', 'voided_at', 'void_reason'])
                ->cursor(), [self::class, 'visit'])
            ->list('drop_ins', self::changed(DB::table('drop_ins')->where('gym_id', $id), $from, 'canceled_at')
                ->orderBy('occurred_at')->orderBy('id')
                ->select(['id', 'type_name', 'name', 'phone', 'amount', 'occurred_at', 'canceled_at'])
                ->cursor(), [self::class, 'dropIn'])
            ->list('debts', DB::table('debts')->where('gym_id', $id)->orderBy('created_at')->orderBy('id')
                ->select(['id', 'gym_member_id', 'amount', 'paid_amount', 'remaining', 'description', 'created_at', 'settled_at'])
                ->cursor(), [self::class, 'debt'])
            ->close();
    }

    /**
     * Narrows a query to the rows created, changed or ended (by the given
     * column: refunded, voided, canceled) at or after the stored time; all
     * rows when null.
     */
    private static function changed(Builder $query, ?string $from, string $ended): Builder
    {
        if ($from === null) {
            return $query;
        }

        return $query->where(static fn (Builder $q) => $q->where('updated_at', '>=', $from)
            ->orWhere('created_at', '>=', $from)
            ->orWhere($ended, '>=', $from));
    }

    /** @return array<string, mixed> */
    private static function gym(Gym $gym): array
    {
        $api = $gym->toApi();

        return [
            'id' => $api['id'],
            'name' => $api['name'],
            'code' => $api['code'],
            'phone' => $api['phone'],
            'wilaya' => $api['wilaya'],
            'city' => $api['city'],
            'address' => $api['address'],
            'currency' => $api['currency'],
            'timezone' => $api['timezone'],
        ];
    }

    /** @return array<string, mixed> */
    public static function member(stdClass $m): array
    {
        return [
            'id' => $m->id,
            'member_number' => (int) $m->member_number,
            'full_name' => $m->full_name,
            'phone' => $m->phone,
            'gender' => $m->gender,
            'date_of_birth' => DeskRows::date($m->date_of_birth),
            'status' => $m->status,
            'card_code' => $m->card_code,
            'guardian_name' => $m->guardian_name,
            'guardian_phone' => $m->guardian_phone,
            'license_number' => $m->license_number,
            'license_expires_on' => DeskRows::date($m->license_expires_on),
            'medical_expires_on' => DeskRows::date($m->medical_expires_on),
            'joined_at' => DeskRows::instant($m->joined_at),
            'notes' => $m->notes,
            'deleted_at' => DeskRows::instant($m->deleted_at),
        ];
    }

    /** @return array<string, mixed> */
    public static function plan(stdClass $p): array
    {
        return [
            'id' => $p->id,
            'name' => $p->name,
            'price' => DeskRows::money($p->price),
            'duration_days' => (int) $p->duration_days,
            'sessions_limit' => DeskRows::int($p->sessions_limit),
            'deleted_at' => DeskRows::instant($p->deleted_at),
        ];
    }

    /** @return array<string, mixed> */
    public static function membership(stdClass $ms): array
    {
        return [
            'id' => $ms->id,
            'gym_member_id' => $ms->gym_member_id,
            'plan_id' => $ms->plan_id,
            'start_date' => DeskRows::date($ms->start_date),
            'end_date' => DeskRows::date($ms->end_date),
            'price' => DeskRows::money($ms->price),
            'amount_paid' => DeskRows::money($ms->amount_paid),
            'payment_status' => $ms->payment_status,
            'sessions_total' => DeskRows::int($ms->sessions_total),
            'sessions_used' => (int) $ms->sessions_used,
            'status' => $ms->status,
            'canceled_at' => DeskRows::instant($ms->canceled_at),
            'notes' => $ms->notes,
        ];
    }

    /** @return array<string, mixed> */
    public static function payment(stdClass $p): array
    {
        return [
            'id' => $p->id,
            'gym_member_id' => $p->gym_member_id,
            'membership_id' => $p->membership_id,
            'amount' => DeskRows::money($p->amount),
            'currency' => $p->currency,
            'payment_method' => $p->payment_method,
            'status' => $p->status,
            'description' => $p->description,
            'paid_at' => DeskRows::instant($p->paid_at),
            'refunded_at' => DeskRows::instant($p->refunded_at),
            'created_at' => DeskRows::instant($p->created_at),
        ];
    }

    /** @return array<string, mixed> */
    public static function visit(stdClass $c): array
    {
        return [
            'id' => $c->id,
            'gym_member_id' => $c->gym_member_id,
            'method' => $c->method,
            'checked_in_at' => DeskRows::instant($c->occurred_at),
            'voided_at' => DeskRows::instant($c->voided_at),
            'void_reason' => $c->void_reason,
        ];
    }

    /** @return array<string, mixed> */
    public static function dropIn(stdClass $d): array
    {
        return [
            'id' => $d->id,
            'type_name' => $d->type_name,
            'name' => $d->name,
            'phone' => $d->phone,
            'amount' => DeskRows::money($d->amount),
            'occurred_at' => DeskRows::instant($d->occurred_at),
            'canceled_at' => DeskRows::instant($d->canceled_at),
        ];
    }

    /** @return array<string, mixed> */
    public static function debt(stdClass $d): array
    {
        return [
            'id' => $d->id,
            'gym_member_id' => $d->gym_member_id,
            'amount' => DeskRows::money($d->amount),
            'paid_amount' => DeskRows::money($d->paid_amount),
            'remaining' => DeskRows::money($d->remaining),
            'description' => $d->description,
            'created_at' => DeskRows::instant($d->created_at),
            'settled_at' => DeskRows::instant($d->settled_at),
        ];
    }
}

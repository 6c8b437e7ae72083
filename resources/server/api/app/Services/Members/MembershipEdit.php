<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\Debt;
use App\Models\Group;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Models\Plan;
use App\Support\GymClock;
use App\Support\Money;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * Changes the terms of a member's membership. Only the keys the body holds
 * change: a key given as null clears what may be empty (sessions_total =
 * unlimited, section_ids = every section, notes, group_id, plan_id), and
 * nothing that the body does not name changes, so an edit of the price
 * alone keeps the dates and the sessions. The desk's offline edit follows
 * the same rules:
 *
 * - a canceled membership stays as it is ("membership_locked");
 * - a `plan_id` other than the membership's must name a plan of the gym
 *   that is not deleted ("plan_not_found"); the plan's days, time slots,
 *   weekly limit and sections are copied (all null without a plan);
 * - a `group_id` other than the membership's passes the sale's group checks
 *   ("group_not_found", "group_full");
 * - `start_date`, `end_date`, `sessions_used` (each ignored when null: a
 *   membership always has its days and its count), `sessions_total`, `notes`,
 *   `section_ids` (an empty list = every section) are taken when given; an
 *   end before the start is "end_before_start";
 * - a new `price` moves the money by the difference d: the newest debt of
 *   the member for this membership takes it (its amount never below what
 *   was paid on it; settled when nothing remains, open again when something
 *   does), or, without such a debt and a rise, a new debt of d
 *   (`debt_id`); when what was paid exceeds the new price, the excess goes
 *   back: the membership's succeeded payments, the newest first, are marked
 *   refunded ("Price lowered") while they fit in what is left, and the one
 *   that does not is split into a refunded part and the part it keeps; what
 *   was paid becomes the new price;
 * - an expired membership whose days now reach today or later, with
 *   sessions left, is active again.
 */
final class MembershipEdit
{
    public const REFUND_REASON = 'Price lowered';

    /** @param array<string, mixed> $body the validated body */
    public function edit(Gym $gym, Member $member, Membership $membership, array $body, ?int $by, ?DateTimeInterface $at = null): Membership
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $today = GymClock::today($gym);
        if ($membership->status === Membership::CANCELED) {
            throw self::refuse('membership_locked');
        }

        $changes = [];
        if (array_key_exists('plan_id', $body) && $body['plan_id'] !== $membership->plan_id) {
            $plan = null;
            if ($body['plan_id'] !== null) {
                $plan = Plan::query()->where('gym_id', $gym->id)->whereKey((string) $body['plan_id'])->first()
                    ?? throw self::refuse('plan_not_found');
            }
            $changes += [
                'plan_id' => $plan?->id,
                'allowed_days' => $plan?->allowed_days,
                'time_slots' => $plan?->time_slots,
                'weekly_limit' => $plan?->weekly_limit,
                'section_ids' => $plan?->section_ids,
            ];
        }
        if (array_key_exists('group_id', $body) && $body['group_id'] !== $membership->group_id) {
            $group = null;
            if ($body['group_id'] !== null) {
                $group = Group::query()->where('gym_id', $gym->id)->whereKey((string) $body['group_id'])->first()
                    ?? throw self::refuse('group_not_found');
                if ($group->capacity !== null && MembershipSale::groupMembers($gym, $group, $member, $today) >= (int) $group->capacity) {
                    throw self::refuse('group_full');
                }
            }
            $changes['group_id'] = $group?->id;
        }
        foreach (['start_date', 'end_date'] as $day) {
            if (($body[$day] ?? null) !== null) {
                $changes[$day] = $body[$day];
            }
        }
        if (array_key_exists('sessions_total', $body)) {
            $changes['sessions_total'] = $body['sessions_total'];
        }
        if (($body['sessions_used'] ?? null) !== null) {
            $changes['sessions_used'] = (int) $body['sessions_used'];
        }
        if (array_key_exists('notes', $body)) {
            $changes['notes'] = $body['notes'] === '' ? null : $body['notes'];
        }
        if (array_key_exists('section_ids', $body)) {
            $changes['section_ids'] = $body['section_ids'] === null || $body['section_ids'] === [] ? null : array_values($body['section_ids']);
        }
        $start = $changes['start_date'] ?? $membership->start_date;
        $end = $changes['end_date'] ?? $membership->end_date;
        if ($end < $start) {
            throw self::refuse('end_before_start');
        }

        $price = array_key_exists('price', $body) && $body['price'] !== null ? Money::cents($body['price']) : null;
        $debtId = RowIds::given($body['debt_id'] ?? null);

        return DB::transaction(function () use ($gym, $member, $membership, $changes, $price, $debtId, $by, $now, $today, $end): Membership {
            $membership->forceFill($changes);
            if ($price !== null) {
                $this->reprice($gym, $member, $membership, $price, $debtId, $by, $now);
            }
            $sessions = $membership->sessions_total;
            if (
                $membership->status === Membership::EXPIRED && $end >= $today
                && ($sessions === null || $membership->sessions_used < $sessions)
            ) {
                $membership->status = Membership::ACTIVE;
            }
            $membership->save();

            return $membership;
        });
    }

    /** Moves the membership to a new price (in cents), with its debt and refunds. */
    private function reprice(Gym $gym, Member $member, Membership $membership, int $price, ?string $debtId, ?int $by, Carbon $now): void
    {
        $old = Money::cents($membership->price);
        $difference = $price - $old;
        if ($difference === 0) {
            return;
        }

        $debt = Debt::query()->where('gym_id', $gym->id)->where('gym_member_id', $member->id)->where('membership_id', $membership->id)
            ->orderByDesc('created_at')->orderByDesc('seq')->orderByDesc('id')->first();
        if ($debt !== null) {
            $paid = Money::cents($debt->paid_amount);
            $amount = max(Money::cents($debt->amount) + $difference, $paid);
            $debt->forceFill([
                'amount' => Money::value($amount),
                'remaining' => Money::value($amount - $paid),
                'settled_at' => $amount <= $paid ? ($debt->settled_at ?? $now) : null,
            ])->save();
        } elseif ($difference > 0) {
            if ($debtId !== null && DB::table('debts')->where('id', $debtId)->exists()) {
                throw MemberFields::invalid(['debt_id' => [__('members.fields.idTaken')]]);
            }
            $plan = $membership->plan_id !== null ? Plan::withTrashed()->where('gym_id', $gym->id)->whereKey($membership->plan_id)->first() : null;
            $debt = new Debt([
                'id' => $debtId ?? (string) Str::uuid(),
                'gym_id' => $gym->id,
                'gym_member_id' => $member->id,
                'membership_id' => $membership->id,
                'amount' => Money::value($difference),
                'paid_amount' => 0,
                'remaining' => Money::value($difference),
                'description' => $plan !== null ? 'Membership: ' . $plan->name : 'Membership',
                'created_by' => $by,
            ]);
            $debt->created_at = $now;
            $debt->save();
        }

        $excess = Money::cents($membership->amount_paid) - $price;
        if ($excess > 0) {
            $this->refund($gym, $membership, $excess, $now);
            $membership->amount_paid = Money::value($price);
        }
        $membership->price = Money::value($price);
    }

    /** Gives back an amount (cents) of the membership's payments, the newest first. */
    private function refund(Gym $gym, Membership $membership, int $left, Carbon $now): void
    {
        $payments = Payment::query()->where('gym_id', $gym->id)->where('membership_id', $membership->id)->where('status', Payment::SUCCEEDED)
            ->orderByDesc('paid_at')->orderByDesc('created_at')->orderByDesc('id')->get();
        foreach ($payments as $payment) {
            if ($left <= 0) {
                break;
            }
            $amount = Money::cents($payment->amount);
            if ($amount <= $left) {
                $payment->forceFill(['status' => Payment::REFUNDED, 'refunded_at' => $now, 'refund_reason' => self::REFUND_REASON])->save();
                $left -= $amount;

                continue;
            }
            $part = $payment->replicate();
            $part->forceFill([
                'id' => (string) Str::uuid(),
                'amount' => Money::value($left),
                'status' => Payment::REFUNDED,
                'refunded_at' => $now,
                'refund_reason' => self::REFUND_REASON,
            ]);
            $part->created_at = $now;
            $part->save();
            $payment->forceFill(['amount' => Money::value($amount - $left)])->save();
            $left = 0;
        }
    }

    private static function refuse(string $code): ApiException
    {
        return new ApiException(422, $code, __('members.errors.' . $code));
    }
}

<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\Debt;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Support\Money;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * What a member owes, apart from the debts a sale leaves: a debt added by
 * hand, a payment on the open debts, and removing a debt. The desk's
 * offline writes follow the same rules:
 *
 * - an amount (added or paid) is rounded to the cent and must be at least 1
 *   (the field error "amountInvalid");
 * - a payment goes to the open debts oldest first (by their instant to the
 *   millisecond, then in the order they were recorded), each taking what is left
 *   up to what it still holds (settled once it holds nothing); nothing open
 *   is "no_debt", more than is open "payment_exceeds_debt"; what a debt of
 *   a membership receives counts as paid on that membership; it is recorded
 *   as one payment (source "debt", "Debt payment"), linked to the first
 *   such membership;
 * - a debt that received payments stays, for the books
 *   ("debt_has_payments").
 */
final class MemberDebts
{
    public const PAYMENT_DESCRIPTION = 'Debt payment';

    /** @param array<string, mixed> $body the validated body */
    public function add(Gym $gym, Member $member, array $body, ?int $by, ?DateTimeInterface $at = null): Debt
    {
        $amount = self::amount($body['amount'] ?? null);
        $id = RowIds::given($body['id'] ?? null);
        if ($id !== null && DB::table('debts')->where('id', $id)->exists()) {
            throw MemberFields::invalid(['id' => [__('members.fields.idTaken')]]);
        }
        $description = isset($body['description']) && trim((string) $body['description']) !== '' ? (string) $body['description'] : null;

        $debt = new Debt([
            'id' => $id ?? (string) Str::uuid(),
            'gym_id' => $gym->id,
            'gym_member_id' => $member->id,
            'membership_id' => null,
            'amount' => Money::value($amount),
            'paid_amount' => 0,
            'remaining' => Money::value($amount),
            'description' => $description,
            'created_by' => $by,
        ]);
        $debt->created_at = Carbon::instance($at ?? Carbon::now());
        $debt->save();

        return $debt;
    }

    /** @param array<string, mixed> $body the validated body */
    public function pay(Gym $gym, Member $member, array $body, ?int $by, ?DateTimeInterface $at = null): Payment
    {
        $amount = self::amount($body['amount'] ?? null);
        $now = Carbon::instance($at ?? Carbon::now());

        return DB::transaction(function () use ($gym, $member, $body, $by, $amount, $now): Payment {
            $debts = Debt::query()->where('gym_id', $gym->id)->where('gym_member_id', $member->id)->whereNull('settled_at')
                ->orderBy('created_at')->orderBy('seq')->orderBy('id')->lockForUpdate()->get();
            $owed = 0;
            foreach ($debts as $debt) {
                $owed += Money::cents($debt->amount) - Money::cents($debt->paid_amount);
            }
            if ($owed <= 0) {
                throw self::refuse('no_debt');
            }
            if ($amount > $owed) {
                throw self::refuse('payment_exceeds_debt');
            }

            $left = $amount;
            $first = null;
            foreach ($debts as $debt) {
                if ($left <= 0) {
                    break;
                }
                $paid = Money::cents($debt->paid_amount);
                $open = Money::cents($debt->amount) - $paid;
                $part = min($left, $open);
                if ($part <= 0) {
                    continue;
                }
                $left -= $part;
                $debt->forceFill([
                    'paid_amount' => Money::value($paid + $part),
                    'remaining' => Money::value($open - $part),
                    'settled_at' => $part === $open ? $now : null,
                ])->save();
                if ($debt->membership_id !== null) {
                    $membership = Membership::query()->where('gym_id', $gym->id)->whereKey($debt->membership_id)->first();
                    if ($membership !== null) {
                        $membership->amount_paid = Money::value(Money::cents($membership->amount_paid) + $part);
                        $membership->save();
                        $first ??= $membership->id;
                    }
                }
            }

            return Payments::record(
                $gym,
                ['gym_member_id' => $member->id, 'membership_id' => $first],
                $amount,
                'debt',
                $body['payment_method'] ?? 'cash',
                self::PAYMENT_DESCRIPTION,
                $now,
                $by
            );
        });
    }

    public function remove(Gym $gym, Member $member, string $debtId): void
    {
        $debt = Debt::query()->where('gym_id', $gym->id)->where('gym_member_id', $member->id)->whereKey($debtId)->first()
            ?? throw new ApiException(404, 'not_found', __('members.errors.debt_not_found'));
        if (Money::cents($debt->paid_amount) > 0) {
            throw self::refuse('debt_has_payments');
        }
        $debt->delete();
    }

    /** An amount in cents, at least 1 (100 cents), else the field error. */
    private static function amount(mixed $value): int
    {
        $cents = is_int($value) || is_float($value) || (is_string($value) && is_numeric(trim($value))) ? Money::cents(is_string($value) ? trim($value) : $value) : null;
        // decimal(12, 2) holds up to 9999999999.99.
        if ($cents === null || $cents < 100 || $cents > 999999999999) {
            throw MemberFields::invalid(['amount' => [__('members.fields.amountInvalid')]]);
        }

        return $cents;
    }

    private static function refuse(string $code): ApiException
    {
        return new ApiException(422, $code, __('members.errors.' . $code));
    }
}

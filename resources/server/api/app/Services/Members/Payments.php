<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Payment;
use App\Support\Money;
use DateTimeInterface;

/**
 * Money the gym receives at the desk, for every sale that takes some: a
 * membership's, a debt's payment and a single session's. Each is kept in
 * the gym's currency, succeeded, paid and made at the same instant.
 */
final class Payments
{
    /**
     * Records a payment of $cents for what $to names (gym_member_id,
     * membership_id, gym_drop_in_id) and answers it.
     *
     * @param array<string, ?string> $to
     */
    public static function record(Gym $gym, array $to, int $cents, string $source, string $method, string $description, DateTimeInterface $now, ?int $by): Payment
    {
        $payment = new Payment(['gym_id' => $gym->id] + $to + [
            'amount' => Money::value($cents),
            'currency' => $gym->currency ?? 'DZD',
            'status' => Payment::SUCCEEDED,
            'payment_method' => $method,
            'description' => $description,
            'source' => $source,
            'paid_at' => $now,
            'recorded_by' => $by,
        ]);
        $payment->created_at = $now;
        $payment->save();

        return $payment;
    }
}

<?php

namespace Database\Factories;

use App\Models\Membership;
use App\Models\Payment;
use Illuminate\Database\Eloquent\Factories\Factory;
use Illuminate\Support\Carbon;

/** Payments for tests; ->forMembership($ms) pays for a membership. */
class PaymentFactory extends Factory
{
    protected $model = Payment::class;

    public function definition(): array
    {
        return [
            'amount' => 1000,
            'currency' => 'DZD',
            'status' => Payment::SUCCEEDED,
            'payment_method' => 'cash',
            'description' => null,
            'source' => 'other',
            'paid_at' => Carbon::now(),
        ];
    }

    public function forMembership(Membership $membership): static
    {
        return $this->state([
            'gym_id' => $membership->gym_id,
            'gym_member_id' => $membership->gym_member_id,
            'membership_id' => $membership->id,
            'source' => 'membership',
            'description' => 'Membership',
        ]);
    }
}

<?php

namespace Database\Factories;

use App\Models\Member;
use App\Models\Membership;
use Illuminate\Database\Eloquent\Factories\Factory;
use Illuminate\Support\Carbon;

/** Memberships for tests: 30 days from today, 3000 paid in cash; name the member with ->member($m). */
class MembershipFactory extends Factory
{
    protected $model = Membership::class;

    public function definition(): array
    {
        $start = Carbon::now('Africa/Algiers');

        return [
            'start_date' => $start->format('Y-m-d'),
            'end_date' => $start->copy()->addDays(30)->format('Y-m-d'),
            'status' => Membership::ACTIVE,
            'payment_status' => 'paid',
            'payment_method' => 'cash',
            'amount_paid' => 3000,
            'price' => 3000,
            'discount_amount' => 0,
            'sessions_used' => 0,
        ];
    }

    public function member(Member $member): static
    {
        return $this->state(['gym_id' => $member->gym_id, 'gym_member_id' => $member->id]);
    }

    public function days(string $start, string $end): static
    {
        return $this->state(['start_date' => $start, 'end_date' => $end]);
    }
}

<?php

namespace Database\Factories;

use App\Models\Debt;
use App\Models\Member;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Open debts for tests; name the member with ->member($m). */
class DebtFactory extends Factory
{
    protected $model = Debt::class;

    public function definition(): array
    {
        return ['amount' => 1000, 'paid_amount' => 0, 'remaining' => 1000, 'description' => null, 'settled_at' => null];
    }

    public function member(Member $member): static
    {
        return $this->state(['gym_id' => $member->gym_id, 'gym_member_id' => $member->id]);
    }
}

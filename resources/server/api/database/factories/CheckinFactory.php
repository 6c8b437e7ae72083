<?php

namespace Database\Factories;

use App\Models\Checkin;
use App\Models\Member;
use Illuminate\Database\Eloquent\Factories\Factory;
use Illuminate\Support\Carbon;

/** Visits for tests; name the member with ->member($m). */
class CheckinFactory extends Factory
{
    protected $model = Checkin::class;

    public function definition(): array
    {
        return ['method' => 'manual', 'occurred_at' => Carbon::now()];
    }

    public function member(Member $member): static
    {
        return $this->state(['gym_id' => $member->gym_id, 'gym_member_id' => $member->id]);
    }
}

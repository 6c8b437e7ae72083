<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\Member;
use App\Models\Plan;
use App\Models\SubscriptionRequest;
use App\Models\User;
use Illuminate\Database\Eloquent\Factories\Factory;

/**
 * Requests as the phone app sends them, for tests: pending, without a plan
 * or a message. Name the gym and the user with ->gym($gym)->by($user);
 * ->renewing($member) makes it a renewal, ->plan($plan) names a plan.
 */
class SubscriptionRequestFactory extends Factory
{
    protected $model = SubscriptionRequest::class;

    public function definition(): array
    {
        return ['status' => SubscriptionRequest::PENDING, 'message' => null];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }

    public function by(User $user): static
    {
        return $this->state(['user_id' => $user->id]);
    }

    public function plan(Plan $plan): static
    {
        return $this->state(['plan_id' => $plan->id]);
    }

    public function renewing(Member $member): static
    {
        return $this->state(['gym_id' => $member->gym_id, 'gym_member_id' => $member->id]);
    }
}

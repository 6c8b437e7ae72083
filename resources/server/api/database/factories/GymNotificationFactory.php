<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\GymNotification;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Notifications sent, for tests; name the gym with ->gym($gym). */
class GymNotificationFactory extends Factory
{
    protected $model = GymNotification::class;

    public function definition(): array
    {
        return ['title' => 'Iron Gym', 'body' => 'Open on Friday afternoon.', 'recipients' => 0];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\Plan;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Plans for tests; name the gym with ->gym($gym). */
class PlanFactory extends Factory
{
    protected $model = Plan::class;

    public function definition(): array
    {
        return [
            'name' => ucfirst($this->faker->unique()->word()) . ' plan',
            'price' => $this->faker->randomElement([1500, 2500, 3000, 4500]),
            'duration_days' => 30,
            'sessions_limit' => null,
            'description' => null,
            'features' => [],
            'is_featured' => false,
            'is_active' => true,
            'section_ids' => null,
            'sport' => null,
        ];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }

    public function hidden(): static
    {
        return $this->state(['is_active' => false]);
    }
}

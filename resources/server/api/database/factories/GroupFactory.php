<?php

namespace Database\Factories;

use App\Models\Group;
use App\Models\Gym;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Groups for tests, with one class on Saturday evening; name the gym with ->gym($gym). */
class GroupFactory extends Factory
{
    protected $model = Group::class;

    public function definition(): array
    {
        return [
            'name' => ucfirst($this->faker->unique()->word()) . ' group',
            'description' => null,
            'capacity' => null,
            'coach_id' => null,
            'coach_name' => null,
            'color' => null,
            'sport' => null,
            'is_active' => true,
            'schedule' => [['day' => 6, 'start' => '18:00', 'end' => '19:30']],
        ];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

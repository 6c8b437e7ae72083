<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\Section;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Sections for tests; name the gym with ->gym($gym). */
class SectionFactory extends Factory
{
    protected $model = Section::class;

    public function definition(): array
    {
        return [
            'name' => ucfirst($this->faker->unique()->word()),
            'counts_at_door' => false,
            'sport' => null,
        ];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

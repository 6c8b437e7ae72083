<?php

namespace Database\Factories;

use App\Models\DropInType;
use App\Models\Gym;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Kinds of single sessions for tests; name the gym with ->gym($gym). */
class DropInTypeFactory extends Factory
{
    protected $model = DropInType::class;

    public function definition(): array
    {
        return ['name' => 'Day pass', 'price' => 500, 'is_active' => true];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\GymEquipment;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Equipment for tests; name the gym with ->gym($gym). */
class GymEquipmentFactory extends Factory
{
    protected $model = GymEquipment::class;

    public function definition(): array
    {
        return ['name' => 'Treadmill', 'category' => 'Cardio', 'quantity' => 2, 'status' => GymEquipment::AVAILABLE, 'image' => null];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

<?php

namespace Database\Factories;

use App\Models\Device;
use App\Models\Gym;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Terminals for tests; name the gym with ->gym($gym). */
class DeviceFactory extends Factory
{
    protected $model = Device::class;

    public function definition(): array
    {
        return [
            'name' => 'Entrance',
            'serial_number' => strtoupper($this->faker->unique()->bothify('????#########')),
            'direction' => 'in',
        ];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

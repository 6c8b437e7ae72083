<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\Supplier;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Suppliers for tests; name the gym with ->gym($gym). */
class SupplierFactory extends Factory
{
    protected $model = Supplier::class;

    public function definition(): array
    {
        return ['name' => 'Nutri Import', 'phone' => null, 'note' => null];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

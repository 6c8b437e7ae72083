<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\Purchase;
use Illuminate\Database\Eloquent\Factories\Factory;
use Illuminate\Support\Carbon;

/**
 * Deliveries for tests (the row only, no stock change); name the gym with
 * ->gym($gym) and give each its own number.
 */
class PurchaseFactory extends Factory
{
    protected $model = Purchase::class;

    public function definition(): array
    {
        return [
            'number' => 1,
            'supplier_id' => null,
            'supplier_name' => null,
            'received_at' => Carbon::now(),
            'note' => null,
            'total' => 0,
            'recorded_by' => null,
        ];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

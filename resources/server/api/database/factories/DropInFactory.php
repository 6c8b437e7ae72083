<?php

namespace Database\Factories;

use App\Models\DropIn;
use App\Models\DropInType;
use Illuminate\Database\Eloquent\Factories\Factory;
use Illuminate\Support\Carbon;

/** Single sessions sold, for tests; ->of($type) names the kind (and so the gym). */
class DropInFactory extends Factory
{
    protected $model = DropIn::class;

    public function definition(): array
    {
        return ['type_name' => 'Day pass', 'amount' => 500, 'name' => 'Walk-in', 'occurred_at' => Carbon::now()];
    }

    public function of(DropInType $type): static
    {
        return $this->state(['gym_id' => $type->gym_id, 'gym_drop_in_type_id' => $type->id, 'type_name' => $type->name, 'amount' => $type->price]);
    }
}

<?php

namespace Database\Factories;

use App\Models\Purchase;
use App\Models\PurchaseItem;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Lines of a delivery for tests; name it with ->of($purchase). */
class PurchaseItemFactory extends Factory
{
    protected $model = PurchaseItem::class;

    public function definition(): array
    {
        return ['product_id' => null, 'name' => 'Whey 1 kg', 'unit' => 'piece', 'quantity' => 1, 'unit_cost' => null, 'expires_on' => null, 'position' => 0];
    }

    public function of(Purchase $purchase): static
    {
        return $this->state(['gym_id' => $purchase->gym_id, 'purchase_id' => $purchase->id]);
    }
}

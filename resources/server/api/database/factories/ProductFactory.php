<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\Product;
use Illuminate\Database\Eloquent\Factories\Factory;

/**
 * Shop products for tests; name the gym with ->gym($gym). By default a
 * counted piece product: "Whey 1 kg", 3000 (cost 2000), 10 in stock.
 * ->weighed() sells it by the kg (stock in grams), ->untracked() stops
 * counting its stock.
 */
class ProductFactory extends Factory
{
    protected $model = Product::class;

    public function definition(): array
    {
        return [
            'name' => 'Whey 1 kg',
            'sku' => null,
            'category' => 'supplements',
            'unit' => Product::PIECE,
            'weight_presets' => [],
            'price' => 3000,
            'cost_price' => 2000,
            'stock' => 10,
            'low_stock_at' => null,
            'expires_on' => null,
            'description' => null,
            'is_active' => true,
            'image' => null,
        ];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }

    /** Sold by weight: 5 kg in stock, quick weights 250, 500 and 1000 g. */
    public function weighed(int $grams = 5000): static
    {
        return $this->state(['unit' => Product::KG, 'stock' => $grams, 'weight_presets' => [250, 500, 1000]]);
    }

    public function untracked(): static
    {
        return $this->state(['stock' => null, 'low_stock_at' => null]);
    }
}

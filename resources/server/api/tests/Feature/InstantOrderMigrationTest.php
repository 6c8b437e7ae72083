<?php

namespace Tests\Feature;

use App\Models\Gym;
use App\Models\Member;
use App\Models\Product;
use Illuminate\Support\Facades\Artisan;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;
use Tests\TestCase;

/** Stock movements and debts recorded before their numbering get numbered in the order they sorted, per gym, and keep everything else. */
class InstantOrderMigrationTest extends TestCase
{
    private const MIGRATION = '2025_04_02_000710_keep_instants_in_order_for_money_and_stock.php';

    public function test_existing_rows_are_numbered_per_gym_in_the_order_they_were_recorded(): void
    {
        $before = array_values(array_filter(glob(database_path('migrations/*.php')), static fn (string $file): bool => strcmp(basename($file), self::MIGRATION) < 0));
        Artisan::call('migrate', ['--path' => $before, '--realpath' => true, '--force' => true]);

        $rows = [];
        foreach (['Iron Gym', 'Other gym'] as $name) {
            $gym = Gym::query()->create(['name' => $name, 'code' => Gym::newCode(), 'wilaya' => 'Alger']);
            $product = Product::factory()->gym($gym)->create(['stock' => 10]);
            $member = Member::factory()->gym($gym)->create();
            // Listed out of order; two of one second told apart by their ids.
            foreach ([['c', '2026-03-15 09:00:05'], ['a', '2026-03-15 09:00:00'], ['b', '2026-03-15 09:00:05']] as [$key, $at]) {
                $id = $key . substr((string) Str::uuid(), 1);
                DB::table('stock_movements')->insert(['id' => $id, 'gym_id' => $gym->id, 'product_id' => $product->id, 'reason' => 'purchase', 'change' => 1, 'stock_after' => 10, 'created_at' => $at, 'updated_at' => $at]);
                DB::table('debts')->insert(['id' => $id, 'gym_id' => $gym->id, 'gym_member_id' => $member->id, 'amount' => 100, 'paid_amount' => 0, 'remaining' => 100, 'created_at' => $at, 'updated_at' => $at]);
                $rows[$id] = [$gym->id, $key, $at];
            }
        }

        Artisan::call('migrate', ['--force' => true]);

        $expected = [];
        foreach ($rows as $id => [$gym, $key, $at]) {
            $expected[$id] = ['a' => 1, 'b' => 2, 'c' => 3][$key];
        }
        ksort($expected);
        foreach (['stock_movements', 'debts'] as $table) {
            $this->assertSame($expected, DB::table($table)->orderBy('id')->pluck('seq', 'id')->map(static fn ($seq): int => (int) $seq)->all(), $table);
            $this->assertSame(array_column($rows, 2), array_map(static fn (string $id): string => (string) DB::table($table)->where('id', $id)->value('created_at'), array_keys($rows)), $table);
        }
    }
}

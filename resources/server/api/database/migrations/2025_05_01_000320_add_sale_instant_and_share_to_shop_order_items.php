<?php

use App\Services\Shop\OrderLines;
use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Schema;

/**
 * For the shop report, which adds up a period's sold lines per day (or
 * month) and per product: each line holds its order's completion instant
 * and its share of the order's discount (App\Services\Shop\OrderLines;
 * existing lines are filled here), and one index leads with the gym, the
 * product, unit and name as sold, then that instant, and holds what the
 * report adds up, so that one product's lines of one day or month are one
 * range of it, read without their orders and with nothing to sort.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('shop_order_items', function (Blueprint $table): void {
            $table->timestamp('completed_at')->nullable();
            $table->double('order_share')->nullable();
        });

        foreach (DB::table('gyms')->orderBy('id')->pluck('id') as $gymId) {
            OrderLines::refreshGym((int) $gymId);
        }

        Schema::table('shop_order_items', function (Blueprint $table): void {
            $table->index(['gym_id', 'product_id', 'unit', 'name', 'completed_at', 'quantity', 'refunded_quantity', 'total', 'order_share', 'cost_price'], 'shop_order_items_gym_product_sold_report_index');
        });
    }

    public function down(): void
    {
        Schema::table('shop_order_items', function (Blueprint $table): void {
            $table->dropIndex('shop_order_items_gym_product_sold_report_index');
        });
        Schema::table('shop_order_items', function (Blueprint $table): void {
            $table->dropColumn(['completed_at', 'order_share']);
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * For the shop report, which adds up every order completed in a period and
 * every line of them: each index holds all the columns its query reads, so
 * a year of orders and their lines is read from the indexes alone, without
 * visiting the tables' rows.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('shop_orders', function (Blueprint $table): void {
            // The completed orders of a period: totals, sellers, methods, and the id their lines are found by.
            $table->index(['gym_id', 'status', 'completed_at', 'id', 'subtotal', 'total', 'discount', 'amount_paid', 'payment_method', 'recorded_by'], 'shop_orders_gym_completed_report_index');
        });
        Schema::table('shop_order_items', function (Blueprint $table): void {
            // An order's lines with what the report reads of them.
            $table->index(['shop_order_id', 'gym_id', 'product_id', 'unit', 'quantity', 'refunded_quantity', 'total', 'cost_price', 'name'], 'shop_order_items_order_report_index');
        });
        Schema::table('shop_refunds', function (Blueprint $table): void {
            // What was given back for given orders.
            $table->index(['gym_id', 'shop_order_id', 'value', 'amount'], 'shop_refunds_gym_order_report_index');
        });
    }

    public function down(): void
    {
        Schema::table('shop_refunds', function (Blueprint $table): void {
            $table->dropIndex('shop_refunds_gym_order_report_index');
        });
        Schema::table('shop_order_items', function (Blueprint $table): void {
            $table->dropIndex('shop_order_items_order_report_index');
        });
        Schema::table('shop_orders', function (Blueprint $table): void {
            $table->dropIndex('shop_orders_gym_completed_report_index');
        });
    }
};

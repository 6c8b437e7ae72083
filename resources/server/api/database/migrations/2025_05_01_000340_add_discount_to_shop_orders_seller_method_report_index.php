<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * The shop report adds up its orders per day (or month) and per seller and
 * method in one pass over the seller and method index: the index also
 * holds the discount, which the days add up, so that each seller's and
 * method's orders of a day are one range of it, read from the index alone.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('shop_orders', function (Blueprint $table): void {
            $table->dropIndex('shop_orders_gym_seller_method_report_index');
            $table->index(['gym_id', 'status', 'recorded_by', 'payment_method', 'completed_at', 'total', 'amount_paid', 'discount'], 'shop_orders_gym_seller_method_report_index');
        });
    }

    public function down(): void
    {
        Schema::table('shop_orders', function (Blueprint $table): void {
            $table->dropIndex('shop_orders_gym_seller_method_report_index');
            $table->index(['gym_id', 'status', 'recorded_by', 'payment_method', 'completed_at', 'total', 'amount_paid'], 'shop_orders_gym_seller_method_report_index');
        });
    }
};

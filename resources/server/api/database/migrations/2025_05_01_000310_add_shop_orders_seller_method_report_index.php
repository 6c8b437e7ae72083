<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * For the shop report's sellers and methods: the completed orders of one
 * seller and method in a period are one range of this index, with the
 * amounts added up, so that they are read without sorting the period's
 * orders.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('shop_orders', function (Blueprint $table): void {
            $table->index(['gym_id', 'status', 'recorded_by', 'payment_method', 'completed_at', 'total', 'amount_paid'], 'shop_orders_gym_seller_method_report_index');
        });
    }

    public function down(): void
    {
        Schema::table('shop_orders', function (Blueprint $table): void {
            $table->dropIndex('shop_orders_gym_seller_method_report_index');
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * For the finances, the payments list and the dashboard, whose figures are
 * sums and counts over a period: each index holds every column its query
 * reads, so a year of rows is added up from the index alone.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('payments', function (Blueprint $table): void {
            // Money in by source and method, the charts, the list's count and sum.
            $table->index(['gym_id', 'paid_at', 'status', 'source', 'payment_method', 'amount'], 'payments_gym_paid_report_index');
            // Money given back in a period.
            $table->index(['gym_id', 'refunded_at'], 'payments_gym_refunded_index');
        });
        Schema::table('memberships', function (Blueprint $table): void {
            // The subscriptions sold in a period, by plan.
            $table->index(['gym_id', 'created_at', 'status', 'plan_id', 'price'], 'memberships_gym_created_report_index');
        });
        Schema::table('debts', function (Blueprint $table): void {
            // What the unsettled debts still hold.
            $table->index(['gym_id', 'settled_at', 'gym_member_id', 'amount', 'paid_amount'], 'debts_gym_open_report_index');
        });
    }

    public function down(): void
    {
        Schema::table('debts', function (Blueprint $table): void {
            $table->dropIndex('debts_gym_open_report_index');
        });
        Schema::table('memberships', function (Blueprint $table): void {
            $table->dropIndex('memberships_gym_created_report_index');
        });
        Schema::table('payments', function (Blueprint $table): void {
            $table->dropIndex('payments_gym_refunded_index');
            $table->dropIndex('payments_gym_paid_report_index');
        });
    }
};

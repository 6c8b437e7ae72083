<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * For the finances and the dashboard, which add up a period's rows per
 * value of a column without sorting them: each index leads with the
 * columns a report narrows to one value, then the instant its period is a
 * range of, and holds what is added up, so that each value's rows of the
 * period are one range of the index.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('payments', function (Blueprint $table): void {
            // Money in per source and method.
            $table->index(['gym_id', 'status', 'source', 'payment_method', 'paid_at', 'amount'], 'payments_gym_source_method_report_index');
        });
        Schema::table('memberships', function (Blueprint $table): void {
            // The subscriptions sold per plan.
            $table->index(['gym_id', 'plan_id', 'created_at', 'status', 'price'], 'memberships_gym_plan_created_report_index');
        });
        Schema::table('gym_members', function (Blueprint $table): void {
            // The few members in the bin, which the figures leave out.
            $table->index(['gym_id', 'deleted_at', 'id'], 'gym_members_gym_deleted_id_index');
        });
    }

    public function down(): void
    {
        Schema::table('gym_members', function (Blueprint $table): void {
            $table->dropIndex('gym_members_gym_deleted_id_index');
        });
        Schema::table('memberships', function (Blueprint $table): void {
            $table->dropIndex('memberships_gym_plan_created_report_index');
        });
        Schema::table('payments', function (Blueprint $table): void {
            $table->dropIndex('payments_gym_source_method_report_index');
        });
    }
};

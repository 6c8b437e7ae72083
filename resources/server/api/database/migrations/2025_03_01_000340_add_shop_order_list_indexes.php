<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // The orders list reads one status newest first by the instant that
        // status is about (completed_at, canceled_at; created_at for the
        // pending ones has its index already).
        Schema::table('shop_orders', function (Blueprint $table): void {
            $table->index(['gym_id', 'status', 'completed_at']);
            $table->index(['gym_id', 'status', 'canceled_at']);
        });
    }

    public function down(): void
    {
        Schema::table('shop_orders', function (Blueprint $table): void {
            $table->dropIndex(['gym_id', 'status', 'canceled_at']);
            $table->dropIndex(['gym_id', 'status', 'completed_at']);
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // Who the gym buys its stock from. A deleted supplier's deliveries
        // keep its name (purchases.supplier_name).
        Schema::create('suppliers', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->string('name', 120);
            $table->string('phone', 32)->nullable();
            $table->string('note', 500)->nullable();
            $table->timestamps();
            $table->softDeletes();
            $table->index(['gym_id', 'deleted_at', 'name']);
        });

        // Deliveries of goods; number runs 1, 2, 3… per gym.
        Schema::create('purchases', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->unsignedInteger('number');
            $table->foreignUuid('supplier_id')->nullable()->constrained('suppliers')->nullOnDelete();
            $table->string('supplier_name', 120)->nullable();
            $table->timestamp('received_at');
            $table->string('note', 500)->nullable();
            $table->decimal('total', 12, 2)->default(0);
            $table->unsignedBigInteger('recorded_by')->nullable();
            $table->timestamps();
            $table->unique(['gym_id', 'number']);
            $table->index(['gym_id', 'received_at']);
        });

        Schema::create('purchase_items', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('purchase_id')->constrained('purchases')->cascadeOnDelete();
            $table->foreignUuid('product_id')->nullable()->constrained('products')->nullOnDelete();
            $table->string('name');
            $table->string('unit', 8)->default('piece');
            $table->integer('quantity');
            $table->decimal('unit_cost', 12, 2)->nullable();
            $table->date('expires_on')->nullable();
            $table->unsignedSmallInteger('position')->default(0);
            $table->timestamps();
            $table->index(['purchase_id', 'position']);
        });

        // Money and goods given back on a sale. amount: the money handed
        // back (after cancelling the member's open debt of that sale, which
        // is debt_canceled); payment_method: the sale's, so that cash given
        // back leaves the drawer's figures.
        Schema::create('shop_refunds', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('shop_order_id')->constrained('shop_orders')->cascadeOnDelete();
            $table->decimal('value', 12, 2);
            $table->decimal('amount', 12, 2);
            $table->decimal('debt_canceled', 12, 2)->default(0);
            $table->string('payment_method', 32)->nullable();
            $table->boolean('restock')->default(true);
            $table->string('reason')->nullable();
            $table->unsignedBigInteger('recorded_by')->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'created_at']);
            $table->index(['shop_order_id']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('shop_refunds');
        Schema::dropIfExists('purchase_items');
        Schema::dropIfExists('purchases');
        Schema::dropIfExists('suppliers');
    }
};

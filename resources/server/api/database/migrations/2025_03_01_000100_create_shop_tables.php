<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // What the gym sells over the counter. A product sold by weight
        // (unit "kg") counts its stock and alert level in whole grams and is
        // priced per kg. stock null: not counted. A deleted product stays for
        // the sales and movements that name it.
        Schema::create('products', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->string('name');
            $table->string('sku', 64)->nullable();
            $table->string('category', 16)->default('other');
            $table->string('unit', 8)->default('piece');
            $table->json('weight_presets')->nullable();
            $table->decimal('price', 12, 2)->default(0);
            $table->decimal('cost_price', 12, 2)->nullable();
            $table->integer('stock')->nullable();
            $table->integer('low_stock_at')->nullable();
            $table->date('expires_on')->nullable();
            $table->text('description')->nullable();
            $table->boolean('is_active')->default(true);
            $table->string('image')->nullable();
            $table->timestamps();
            $table->softDeletes();
            $table->index(['gym_id', 'deleted_at', 'name']);
            $table->index(['gym_id', 'sku']);
        });

        // The cash drawer's days. open_gym_id holds the gym's id while the
        // session is open and null once closed: its unique index lets a gym
        // have at most one open drawer, on every database.
        Schema::create('cash_sessions', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->unsignedBigInteger('open_gym_id')->nullable()->unique();
            $table->timestamp('opened_at');
            $table->unsignedBigInteger('opened_by')->nullable();
            $table->decimal('opening_float', 12, 2)->default(0);
            $table->timestamp('closed_at')->nullable();
            $table->unsignedBigInteger('closed_by')->nullable();
            $table->decimal('expected_cash', 12, 2)->nullable();
            $table->decimal('counted_cash', 12, 2)->nullable();
            $table->decimal('difference', 12, 2)->nullable();
            $table->string('note', 500)->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'opened_at']);
        });

        // Sales at the desk and orders members place in the app. number runs
        // 1, 2, 3… per gym.
        Schema::create('shop_orders', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->unsignedInteger('number');
            $table->string('source', 8)->default('desk');
            $table->string('status', 16)->default('completed');
            $table->foreignUuid('gym_member_id')->nullable()->constrained('gym_members')->nullOnDelete();
            $table->foreignUuid('cash_session_id')->nullable()->constrained('cash_sessions')->nullOnDelete();
            $table->unsignedBigInteger('recorded_by')->nullable();
            $table->decimal('subtotal', 12, 2)->default(0);
            $table->decimal('discount', 12, 2)->default(0);
            $table->decimal('total', 12, 2)->default(0);
            $table->decimal('amount_paid', 12, 2)->default(0);
            $table->string('payment_method', 32)->nullable();
            $table->decimal('cash_received', 12, 2)->nullable();
            $table->decimal('refunded_amount', 12, 2)->default(0);
            $table->string('note', 500)->nullable();
            $table->string('cancel_reason')->nullable();
            $table->timestamp('completed_at')->nullable();
            $table->timestamp('canceled_at')->nullable();
            $table->timestamps();
            $table->unique(['gym_id', 'number']);
            $table->index(['gym_id', 'status', 'created_at']);
            $table->index(['gym_id', 'completed_at']);
        });

        // The lines of an order: the product's name, unit and prices as they
        // were at the sale (cost_price null: no cost known then).
        Schema::create('shop_order_items', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('shop_order_id')->constrained('shop_orders')->cascadeOnDelete();
            $table->foreignUuid('product_id')->nullable()->constrained('products')->nullOnDelete();
            $table->string('name');
            $table->string('unit', 8)->default('piece');
            $table->integer('quantity');
            $table->decimal('unit_price', 12, 2);
            $table->decimal('cost_price', 12, 2)->nullable();
            $table->decimal('total', 12, 2);
            $table->integer('refunded_quantity')->default(0);
            $table->unsignedSmallInteger('position')->default(0);
            $table->timestamps();
            $table->index(['shop_order_id', 'position']);
            $table->index(['gym_id', 'product_id']);
        });

        // Every change of a counted stock, signed, with the stock after it.
        Schema::create('stock_movements', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('product_id')->constrained('products')->cascadeOnDelete();
            $table->string('reason', 16);
            $table->integer('change');
            $table->integer('stock_after')->nullable();
            $table->foreignUuid('shop_order_id')->nullable()->constrained('shop_orders')->nullOnDelete();
            $table->uuid('purchase_id')->nullable();
            $table->string('note')->nullable();
            $table->unsignedBigInteger('user_id')->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'created_at']);
            $table->index(['gym_id', 'product_id', 'created_at']);
            $table->index(['gym_id', 'reason', 'created_at']);
        });

        Schema::table('payments', function (Blueprint $table): void {
            $table->foreignUuid('shop_order_id')->nullable()->constrained('shop_orders')->nullOnDelete();
            $table->foreignUuid('cash_session_id')->nullable()->constrained('cash_sessions')->nullOnDelete();
            $table->index(['gym_id', 'shop_order_id']);
        });

        Schema::table('debts', function (Blueprint $table): void {
            $table->foreignUuid('shop_order_id')->nullable()->constrained('shop_orders')->nullOnDelete();
            $table->index(['gym_id', 'shop_order_id']);
        });
    }

    public function down(): void
    {
        Schema::table('debts', function (Blueprint $table): void {
            $table->dropIndex(['gym_id', 'shop_order_id']);
            $table->dropConstrainedForeignId('shop_order_id');
        });
        Schema::table('payments', function (Blueprint $table): void {
            $table->dropIndex(['gym_id', 'shop_order_id']);
            $table->dropConstrainedForeignId('cash_session_id');
            $table->dropConstrainedForeignId('shop_order_id');
        });
        Schema::dropIfExists('stock_movements');
        Schema::dropIfExists('shop_order_items');
        Schema::dropIfExists('shop_orders');
        Schema::dropIfExists('cash_sessions');
        Schema::dropIfExists('products');
    }
};

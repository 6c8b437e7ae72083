<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // Money received. A payment stays in the revenue when its member or
        // membership is deleted for good: its links become null.
        Schema::create('payments', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('gym_member_id')->nullable()->constrained('gym_members')->nullOnDelete();
            $table->foreignUuid('membership_id')->nullable()->constrained('memberships')->nullOnDelete();
            $table->foreignUuid('gym_drop_in_id')->nullable()->constrained('drop_ins')->nullOnDelete();
            $table->decimal('amount', 12, 2);
            $table->string('currency', 3);
            $table->string('status', 16)->default('succeeded');
            $table->string('payment_method', 32)->nullable();
            $table->string('description')->nullable();
            $table->string('source', 16)->default('other');
            $table->timestamp('paid_at');
            $table->unsignedBigInteger('recorded_by')->nullable();
            $table->timestamp('refunded_at')->nullable();
            $table->string('refund_reason')->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'paid_at']);
            $table->index(['gym_id', 'gym_member_id']);
            $table->index(['gym_id', 'membership_id']);
        });

        // Money a member still owes.
        Schema::create('debts', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('gym_member_id')->constrained('gym_members')->cascadeOnDelete();
            $table->foreignUuid('membership_id')->nullable()->constrained('memberships')->nullOnDelete();
            $table->decimal('amount', 12, 2);
            $table->decimal('paid_amount', 12, 2)->default(0);
            $table->decimal('remaining', 12, 2);
            $table->string('description')->nullable();
            $table->unsignedBigInteger('created_by')->nullable();
            $table->timestamp('settled_at')->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'gym_member_id', 'settled_at']);
            $table->index(['gym_id', 'membership_id']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('debts');
        Schema::dropIfExists('payments');
    }
};

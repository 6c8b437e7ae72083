<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        Schema::create('memberships', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('gym_member_id')->constrained('gym_members')->cascadeOnDelete();
            $table->unsignedBigInteger('user_id')->nullable();
            // Plans and groups are soft-deleted; a membership keeps its terms
            // (copied at the sale) when its plan or group goes.
            $table->foreignUuid('plan_id')->nullable()->constrained('plans')->nullOnDelete();
            $table->foreignUuid('group_id')->nullable()->constrained('groups')->nullOnDelete();
            $table->date('start_date');
            $table->date('end_date');
            $table->string('status', 16)->default('active');
            $table->string('payment_status', 16)->default('paid');
            $table->string('payment_method', 32)->nullable();
            $table->decimal('amount_paid', 12, 2)->default(0);
            $table->decimal('price', 12, 2)->default(0);
            $table->decimal('discount_amount', 12, 2)->default(0);
            $table->unsignedInteger('sessions_total')->nullable();
            $table->unsignedInteger('sessions_used')->default(0);
            $table->json('allowed_days')->nullable();
            $table->json('time_slots')->nullable();
            $table->unsignedInteger('weekly_limit')->nullable();
            $table->json('section_ids')->nullable();
            $table->text('notes')->nullable();
            $table->timestamp('canceled_at')->nullable();
            $table->string('cancellation_reason')->nullable();
            $table->unsignedBigInteger('approved_by')->nullable();
            $table->timestamps();

            // A member's memberships, by start: holds every column the members
            // list reads for its current and latest membership, so that its
            // per-member lookups never leave the index.
            $table->index(
                ['gym_id', 'gym_member_id', 'start_date', 'created_at', 'id', 'end_date', 'status', 'sessions_total', 'sessions_used'],
                'memberships_member_lookup_index'
            );
            // The memberships current on a day (they end on it or later) and
            // the upcoming ones (they start after it), read from the index alone.
            $table->index(['gym_id', 'end_date', 'start_date', 'status', 'sessions_total', 'sessions_used', 'gym_member_id'], 'memberships_gym_end_index');
            $table->index(['gym_id', 'start_date', 'status', 'gym_member_id'], 'memberships_gym_start_index');
            $table->index(['gym_id', 'group_id']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('memberships');
    }
};

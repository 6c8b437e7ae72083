<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * For the desks' deltas (App\Services\Desk), which should cost what changed
 * rather than the gym's size: the plans and groups changed since a time,
 * and the memberships of a plan or a group, with their member, each read
 * through an index after the gym.
 */
return new class extends Migration
{
    public function up(): void
    {
        foreach (['plans', 'groups'] as $name) {
            Schema::table($name, function (Blueprint $table): void {
                $table->index(['gym_id', 'updated_at']);
            });
        }
        Schema::table('memberships', function (Blueprint $table): void {
            $table->index(['gym_id', 'plan_id', 'gym_member_id'], 'memberships_gym_plan_index');
            $table->index(['gym_id', 'group_id', 'gym_member_id'], 'memberships_gym_group_member_index');
        });
    }

    public function down(): void
    {
        Schema::table('memberships', function (Blueprint $table): void {
            $table->dropIndex('memberships_gym_plan_index');
            $table->dropIndex('memberships_gym_group_member_index');
        });
        foreach (['plans', 'groups'] as $name) {
            Schema::table($name, function (Blueprint $table): void {
                $table->dropIndex(['gym_id', 'updated_at']);
            });
        }
    }
};

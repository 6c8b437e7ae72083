<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * How members may check themselves in from the app: not at all
 * ("disabled"), within a radius of the gym's location ("geofence"), or
 * with a button ("button").
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            $table->string('self_checkin_mode', 16)->default('disabled');
            $table->unsignedInteger('geofence_radius_m')->default(150);
        });
    }

    public function down(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            $table->dropColumn(['self_checkin_mode', 'geofence_radius_m']);
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            // The gym's calendar ("today", membership days) is kept in this zone.
            $table->string('timezone', 64)->default('Africa/Algiers');
            $table->string('currency', 3)->default('DZD');
            // The highest member number ever given in the gym, so that the
            // numbers of members deleted for good are never given again.
            $table->unsignedInteger('next_member_number')->default(0);
            // How many days a deleted member stays in the bin.
            $table->unsignedSmallInteger('bin_days')->default(7);
        });
    }

    public function down(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            $table->dropColumn(['timezone', 'currency', 'next_member_number', 'bin_days']);
        });
    }
};

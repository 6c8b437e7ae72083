<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * Voiding a visit on the attendance page may say why: checkins.void_reason.
 * The attendance day reads a gym's day of visits, of single sessions and of
 * terminal alerts through their (gym_id, instant) indexes, which exist; the
 * day's voided visits are counted from the same rows.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('checkins', function (Blueprint $table): void {
            $table->string('void_reason', 255)->nullable();
        });
    }

    public function down(): void
    {
        Schema::table('checkins', function (Blueprint $table): void {
            $table->dropColumn('void_reason');
        });
    }
};

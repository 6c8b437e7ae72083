<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // Set on the hosted service when the gym's data has moved to a gym PC
        // (POST /gyms/{g}/move/finish): when, and the PC's public address.
        Schema::table('gyms', function (Blueprint $table): void {
            $table->timestamp('moved_at')->nullable();
            $table->string('moved_to')->nullable();
        });
    }

    public function down(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            $table->dropColumn(['moved_at', 'moved_to']);
        });
    }
};

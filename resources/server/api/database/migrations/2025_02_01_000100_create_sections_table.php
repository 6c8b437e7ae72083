<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // Parts of a gym behind their own doors (a pool, a women's floor...).
        Schema::create('sections', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->string('name', 100);
            // Visits are counted at the section's own door rather than at the main entrance.
            $table->boolean('counts_at_door')->default(false);
            $table->string('sport', 32)->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'name']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('sections');
    }
};

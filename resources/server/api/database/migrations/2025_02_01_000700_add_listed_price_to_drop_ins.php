<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // The type's price when a session sold offline was charged another
        // amount (the price the desk had then); null when it paid the price.
        Schema::table('drop_ins', function (Blueprint $table): void {
            $table->decimal('listed_price', 12, 2)->nullable()->after('amount');
        });
    }

    public function down(): void
    {
        Schema::table('drop_ins', function (Blueprint $table): void {
            $table->dropColumn('listed_price');
        });
    }
};

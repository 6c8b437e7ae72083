<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * device_users.biodata: the templates a terminal reports that are not
 * fingerprints (faces, palms, finger veins), as a JSON object from
 * "type:finger:number" to the template; fingerprints stay in templates.
 * Existing rows keep their fingerprints and get no other templates.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('device_users', function (Blueprint $table): void {
            $table->text('biodata')->nullable();
        });
    }

    public function down(): void
    {
        Schema::table('device_users', function (Blueprint $table): void {
            $table->dropColumn('biodata');
        });
    }
};

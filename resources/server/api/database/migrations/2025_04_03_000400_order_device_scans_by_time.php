<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * device_scans is read by terminal and span of time (the scans an upload
 * holds, App\Services\Devices\FingerprintScans). The unique index that
 * has each scan handled once keeps the same columns, ordered terminal,
 * time, id: that read then covers the upload's span instead of every scan
 * the terminal ever sent, and new scans, being recent, go to its end.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('device_scans', function (Blueprint $table): void {
            $table->unique(['device_id', 'scanned_at', 'pin']);
        });
        Schema::table('device_scans', function (Blueprint $table): void {
            $table->dropUnique(['device_id', 'pin', 'scanned_at']);
        });
    }

    public function down(): void
    {
        Schema::table('device_scans', function (Blueprint $table): void {
            $table->unique(['device_id', 'pin', 'scanned_at']);
        });
        Schema::table('device_scans', function (Blueprint $table): void {
            $table->dropUnique(['device_id', 'scanned_at', 'pin']);
        });
    }
};

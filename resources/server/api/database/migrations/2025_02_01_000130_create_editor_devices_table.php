<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // The one device per gym allowed to change members while the server
        // cannot be reached (App\Services\Editor\EditorDevices).
        Schema::create('editor_devices', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->unique()->constrained()->cascadeOnDelete();
            // the desk's own id, as its requests send it in X-Desk-Device
            $table->string('device_id', 191);
            $table->string('device_name', 100);
            $table->foreignId('claimed_by')->nullable()->constrained('users')->nullOnDelete();
            $table->timestamp('claimed_at');
            // last heartbeat, with the number of changes the device had not sent yet
            $table->timestamp('seen_at')->nullable();
            $table->unsignedInteger('pending')->default(0);
            // the device closed with nothing left to send
            $table->boolean('released')->default(false);
            $table->timestamps();
            $table->index('claimed_by');
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('editor_devices');
    }
};

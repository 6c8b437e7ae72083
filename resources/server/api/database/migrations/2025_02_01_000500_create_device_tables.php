<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * The gym's fingerprint terminals (App\Services\Devices):
 * - devices: each terminal a gym added, named by its serial number, which
 *   is unique across all gyms since terminals do not sign their requests;
 * - device_users: the people each terminal reports it holds, with their
 *   fingerprint templates (kept to copy them to the gym's other terminals);
 * - device_commands: the queue of commands each terminal fetches;
 * - device_scans: every attendance line already handled, so that an upload
 *   delivered twice is handled once;
 * - device_alerts: scans a terminal accepted that were not counted as visits;
 * - gyms.share_fingerprints, gyms.device_removal_days: the attendance
 *   settings of the terminals.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            $table->boolean('share_fingerprints')->default(false);
            // 0: members whose membership lapsed are never removed from the terminals
            $table->unsignedInteger('device_removal_days')->default(0);
        });

        Schema::create('devices', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->string('name', 100);
            $table->string('serial_number', 64)->unique();
            $table->string('model', 100)->nullable();
            $table->string('firmware', 100)->nullable();
            $table->string('fp_version', 16)->nullable();
            $table->string('last_ip', 45)->nullable();
            $table->timestamp('last_seen_at')->nullable();
            $table->foreignUuid('section_id')->nullable()->constrained('sections')->nullOnDelete();
            // in | out
            $table->string('direction', 3)->default('in');
            $table->unsignedInteger('reported_users')->nullable();
            $table->unsignedInteger('reported_fingerprints')->nullable();
            $table->unsignedInteger('reported_faces')->nullable();
            $table->unsignedInteger('fingerprint_capacity')->nullable();
            $table->timestamps();
            $table->index(['gym_id', 'name']);
        });

        Schema::create('device_users', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('device_id')->constrained('devices')->cascadeOnDelete();
            $table->string('pin', 32);
            $table->string('name', 100)->nullable();
            $table->unsignedSmallInteger('fingerprints')->default(0);
            $table->boolean('has_face')->default(false);
            // JSON object from finger index to {size, valid, template}
            $table->text('templates')->nullable();
            $table->timestamps();
            $table->unique(['device_id', 'pin']);
            $table->index(['gym_id', 'pin']);
        });

        Schema::create('device_commands', function (Blueprint $table): void {
            // A counter: the terminals echo the command's number back with its result.
            $table->id();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('device_id')->constrained('devices')->cascadeOnDelete();
            // info | add_user | delete_user | enroll_fingerprint | query_users | copy_fingerprint
            $table->string('type', 24);
            $table->string('pin', 32)->nullable();
            $table->text('command');
            // pending | sent | succeeded | failed
            $table->string('status', 10)->default('pending');
            $table->integer('return_code')->nullable();
            $table->foreignId('created_by')->nullable()->constrained('users')->nullOnDelete();
            $table->timestamp('sent_at')->nullable();
            $table->timestamp('finished_at')->nullable();
            $table->timestamps();
            $table->index(['device_id', 'status', 'id']);
            $table->index(['gym_id', 'pin']);
        });

        Schema::create('device_scans', function (Blueprint $table): void {
            $table->id();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('device_id')->constrained('devices')->cascadeOnDelete();
            $table->string('pin', 32);
            $table->timestamp('scanned_at');
            $table->timestamps();
            $table->unique(['device_id', 'pin', 'scanned_at']);
        });

        Schema::create('device_alerts', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('device_id')->constrained('devices')->cascadeOnDelete();
            $table->foreignUuid('gym_member_id')->nullable()->constrained('gym_members')->nullOnDelete();
            $table->string('pin', 32);
            $table->string('device_user_name', 100)->nullable();
            // denied | unknown_user
            $table->string('result', 16);
            $table->string('message', 255);
            $table->timestamp('scanned_at');
            $table->timestamps();
            $table->index(['gym_id', 'scanned_at']);
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('device_alerts');
        Schema::dropIfExists('device_scans');
        Schema::dropIfExists('device_commands');
        Schema::dropIfExists('device_users');
        Schema::dropIfExists('devices');
        Schema::table('gyms', function (Blueprint $table): void {
            $table->dropColumn(['share_fingerprints', 'device_removal_days']);
        });
    }
};

<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

return new class extends Migration
{
    public function up(): void
    {
        // One row per Idempotency-Key of a write (App\Http\Middleware\EnsureIdempotency).
        Schema::create('idempotency_keys', function (Blueprint $table): void {
            $table->id();
            // "user:<id>" for a signed-in client, "guest" otherwise.
            $table->string('scope', 64);
            $table->string('key');
            $table->char('request_hash', 64);
            // Set while a request holds the key: a random owner mark and the
            // time (seconds since 1970) after which the claim counts as abandoned.
            $table->char('owner', 32)->nullable();
            $table->unsignedBigInteger('locked_until')->nullable();
            $table->unsignedSmallInteger('response_status')->nullable();
            $table->string('response_type')->nullable();
            $table->longText('response_body')->nullable();
            $table->timestamps();
            $table->unique(['scope', 'key']);
            $table->index('created_at');
        });
    }

    public function down(): void
    {
        Schema::dropIfExists('idempotency_keys');
    }
};

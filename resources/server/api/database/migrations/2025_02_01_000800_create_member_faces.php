<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

/**
 * Face check-in (App\Services\Members\MemberFaces):
 * - member_faces: the face template a member saved at the desk, one per
 *   member: the embedding model it was made with and its embeddings (a
 *   JSON list of base64 texts, as the desks and the app send and read
 *   them), when the member agreed to it and when it was taken. It goes
 *   with the member when the member is deleted for good;
 * - gyms.allow_face_checkin: whether the desks check members in by face.
 *
 * A removed template is remembered in desk_removals ("faces"), so that the
 * desks' face lists drop it on their next update.
 */
return new class extends Migration
{
    public function up(): void
    {
        Schema::create('member_faces', function (Blueprint $table): void {
            $table->uuid('id')->primary();
            $table->foreignId('gym_id')->constrained()->cascadeOnDelete();
            $table->foreignUuid('gym_member_id')->unique()->constrained('gym_members')->cascadeOnDelete();
            $table->string('model', 64);
            $table->text('embeddings');
            $table->timestamp('consent_at');
            $table->timestamp('enrolled_at');
            $table->timestamps();
            // The templates changed since a desk's last update.
            $table->index(['gym_id', 'updated_at']);
        });

        Schema::table('gyms', function (Blueprint $table): void {
            $table->boolean('allow_face_checkin')->default(true);
        });
    }

    public function down(): void
    {
        Schema::table('gyms', function (Blueprint $table): void {
            $table->dropColumn('allow_face_checkin');
        });
        Schema::dropIfExists('member_faces');
    }
};

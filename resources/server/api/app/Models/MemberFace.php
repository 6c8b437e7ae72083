<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * The face template a member saved for face check-in, one per member: the
 * embedding model it was made with, its embeddings (base64 texts of
 * little-endian 32-bit floats, as the desks match them), when the member
 * agreed and when the face was taken (App\Services\Members\MemberFaces).
 */
class MemberFace extends Model
{
    use HasFactory;
    use HasUuidKey;

    protected $guarded = [];

    protected $casts = [
        'embeddings' => 'array',
        'consent_at' => 'datetime',
        'enrolled_at' => 'datetime',
    ];
}

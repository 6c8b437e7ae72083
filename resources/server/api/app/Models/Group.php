<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\BelongsTo;
use Illuminate\Database\Eloquent\SoftDeletes;

/**
 * A training group: its weekly class times (list of {day 0 = Sunday .. 6,
 * start "HH:MM", end "HH:MM"}), a coach (a staff user, or a name for a coach
 * without an account) and an optional capacity. Deleting a group only hides
 * it (soft delete): memberships for it keep their group.
 */
class Group extends Model
{
    use HasFactory;
    use HasUuidKey;
    use SoftDeletes;

    protected $table = 'groups';

    protected $fillable = ['gym_id', 'name', 'description', 'capacity', 'coach_id', 'coach_name', 'color', 'sport', 'is_active', 'schedule'];

    protected $casts = [
        'capacity' => 'integer',
        'coach_id' => 'integer',
        'is_active' => 'boolean',
        'schedule' => 'array',
    ];

    protected $attributes = ['schedule' => '[]', 'is_active' => true];

    public function coach(): BelongsTo
    {
        return $this->belongsTo(User::class, 'coach_id');
    }
}

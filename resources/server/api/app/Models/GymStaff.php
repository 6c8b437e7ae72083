<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\BelongsTo;

/**
 * A user's place in a gym's staff, with the staff role that gives their
 * abilities there.
 */
class GymStaff extends Model
{
    protected $table = 'gym_staff';

    protected $fillable = ['gym_id', 'user_id', 'role'];

    public function gym(): BelongsTo
    {
        return $this->belongsTo(Gym::class);
    }

    public function user(): BelongsTo
    {
        return $this->belongsTo(User::class);
    }
}

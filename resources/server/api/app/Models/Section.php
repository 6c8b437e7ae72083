<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * A part of a gym behind its own doors. Plans name the sections they let
 * in by id (Plan::$section_ids); deleting a section leaves those lists as
 * they are.
 */
class Section extends Model
{
    use HasFactory;
    use HasUuidKey;

    protected $fillable = ['gym_id', 'name', 'counts_at_door', 'sport'];

    protected $casts = ['counts_at_door' => 'boolean'];
}

<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * A notification sent to the phones of a gym's members (for a post), with
 * how many members with the app it was addressed to.
 */
class GymNotification extends Model
{
    use HasFactory;

    protected $fillable = ['gym_id', 'announcement_id', 'title', 'body', 'recipients'];

    protected $casts = [
        'gym_id' => 'integer',
        'announcement_id' => 'integer',
        'recipients' => 'integer',
    ];
}

<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Model;

/**
 * A command queued for a terminal: `command` is the text the terminal is
 * sent; status pending → sent (fetched) → succeeded | failed (its answer).
 */
class DeviceCommand extends Model
{
    public const TYPES = ['info', 'add_user', 'delete_user', 'enroll_fingerprint', 'query_users', 'copy_fingerprint'];

    public const OPEN = ['pending', 'sent'];

    protected $guarded = [];

    protected $casts = [
        'return_code' => 'integer',
        'created_by' => 'integer',
        'sent_at' => 'datetime',
        'finished_at' => 'datetime',
    ];
}

<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;

/**
 * A machine or piece of equipment of a gym, listed on its page in the
 * members' app: how many of it the gym has, in which category, whether it
 * can be used, and its photo (a path on the public disk).
 */
class GymEquipment extends Model
{
    use HasFactory;

    public const AVAILABLE = 'available';

    public const MAINTENANCE = 'maintenance';

    public const OUT_OF_ORDER = 'out_of_order';

    public const STATUSES = [self::AVAILABLE, self::MAINTENANCE, self::OUT_OF_ORDER];

    public const DEFAULT_CATEGORY = 'General';

    protected $table = 'gym_equipment';

    protected $fillable = ['gym_id', 'name', 'category', 'quantity', 'status', 'image'];

    protected $casts = [
        'gym_id' => 'integer',
        'quantity' => 'integer',
    ];
}

<?php

namespace App\Models;

use App\Models\Concerns\HasUuidKey;
use App\Support\Money;
use Illuminate\Database\Eloquent\Factories\HasFactory;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\SoftDeletes;

/**
 * A membership plan a gym sells: price, length in days, an optional number
 * of visits, and which sections, days and hours it lets in (null: all).
 * Deleting a plan only hides it (soft delete): memberships sold with it keep
 * their plan.
 */
class Plan extends Model
{
    use HasFactory;
    use HasUuidKey;
    use SoftDeletes;

    protected $fillable = [
        'gym_id', 'name', 'price', 'duration_days', 'sessions_limit', 'description', 'features', 'is_featured',
        'is_active', 'section_ids', 'sport', 'allowed_days', 'time_slots', 'weekly_limit',
    ];

    protected $casts = [
        'price' => Money::class,
        'duration_days' => 'integer',
        'sessions_limit' => 'integer',
        'weekly_limit' => 'integer',
        'features' => 'array',
        'section_ids' => 'array',
        'allowed_days' => 'array',
        'time_slots' => 'array',
        'is_featured' => 'boolean',
        'is_active' => 'boolean',
    ];

    protected $attributes = ['features' => '[]', 'is_featured' => false, 'is_active' => true];
}

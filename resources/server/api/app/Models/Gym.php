<?php

namespace App\Models;

use App\Support\GymClock;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\HasMany;

/**
 * A gym, named to its members and staff by its code. Its calendar (today,
 * membership days) is in its own time zone, its money in its currency.
 */
class Gym extends Model
{
    /** Letters and digits that cannot be mistaken for one another. */
    private const CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

    private const CODE_LENGTH = 6;

    protected $fillable = [
        'name', 'code', 'wilaya', 'city', 'address', 'phone',
        // What members see of the gym in their app (App\Services\Gym\GymProfile).
        'description', 'email', 'latitude', 'longitude', 'amenities', 'sports', 'opening_hours',
    ];

    protected $casts = [
        'is_verified' => 'boolean',
        'next_member_number' => 'integer',
        'bin_days' => 'integer',
        'latitude' => 'float',
        'longitude' => 'float',
        // JSON texts: lists of names and {day: null | ["HH:MM", "HH:MM"]}.
        'amenities' => 'array',
        'sports' => 'array',
        'opening_hours' => 'array',
    ];

    public function staff(): HasMany
    {
        return $this->hasMany(GymStaff::class);
    }

    public function members(): HasMany
    {
        return $this->hasMany(Member::class);
    }

    /** The gym's local calendar date ('YYYY-MM-DD'). */
    public function today(): string
    {
        return GymClock::today($this);
    }

    /** A random code that no gym has yet. */
    public static function newCode(): string
    {
        do {
            $code = '';
            for ($i = 0; $i < self::CODE_LENGTH; $i++) {
                $code .= self::CODE_ALPHABET[random_int(0, strlen(self::CODE_ALPHABET) - 1)];
            }
        } while (self::query()->where('code', $code)->exists());

        return $code;
    }

    /** The gym as the API shows it. */
    public function toApi(): array
    {
        return [
            'id' => $this->id,
            'name' => $this->name,
            'code' => $this->code,
            'wilaya' => $this->wilaya,
            'city' => $this->city,
            'address' => $this->address,
            'phone' => $this->phone,
            'logo' => $this->logo !== null ? asset('storage/' . $this->logo) : null,
            'cover_image' => $this->cover_image !== null ? asset('storage/' . $this->cover_image) : null,
            'is_verified' => (bool) $this->is_verified,
            'created_at' => $this->created_at?->toIso8601ZuluString(),
            'currency' => $this->currency ?? 'DZD',
            'timezone' => $this->timezone ?? GymClock::DEFAULT_ZONE,
        ];
    }
}

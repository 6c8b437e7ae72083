<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Relations\BelongsToMany;
use Illuminate\Database\Eloquent\Relations\HasMany;
use Illuminate\Foundation\Auth\User as Authenticatable;

/**
 * An account: staff of one or more gyms and, with the role "super_admin",
 * an administrator of the platform. Signs in with its phone or e-mail.
 */
class User extends Authenticatable
{
    protected $fillable = ['name', 'phone', 'email', 'password', 'avatar', 'locale'];

    protected $hidden = ['password', 'remember_token'];

    protected $casts = ['is_banned' => 'boolean'];

    public function roles(): BelongsToMany
    {
        return $this->belongsToMany(Role::class);
    }

    public function staffEntries(): HasMany
    {
        return $this->hasMany(GymStaff::class);
    }

    public function apiTokens(): HasMany
    {
        return $this->hasMany(ApiToken::class);
    }

    /** The user as the API shows it. */
    public function toApi(): array
    {
        return [
            'id' => $this->id,
            'name' => $this->name,
            'phone' => $this->phone,
            'email' => $this->email,
            'avatar' => $this->avatar !== null ? asset('storage/' . $this->avatar) : null,
            'locale' => $this->locale,
            'roles' => $this->roles()->orderBy('name')->pluck('name')->all(),
            'created_at' => $this->created_at?->toIso8601ZuluString(),
        ];
    }
}

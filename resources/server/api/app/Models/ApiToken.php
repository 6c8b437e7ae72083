<?php

namespace App\Models;

use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Eloquent\Relations\BelongsTo;
use Illuminate\Support\Carbon;

/**
 * A bearer token of one signed-in client. Only the SHA-256 of the token is
 * stored; the token itself is given once, by issue().
 */
class ApiToken extends Model
{
    /** How often, at most, the time of last use is written. */
    private const TOUCH_INTERVAL_SECONDS = 300;

    protected $fillable = ['user_id', 'name', 'token_hash', 'expires_at'];

    protected $hidden = ['token_hash'];

    protected $casts = ['last_used_at' => 'datetime', 'expires_at' => 'datetime'];

    public function user(): BelongsTo
    {
        return $this->belongsTo(User::class);
    }

    /**
     * Creates a token for the user and returns it with its record; the
     * returned text is the only copy of the token.
     *
     * @return array{0: string, 1: self}
     */
    public static function issue(User $user, string $name, ?int $ttlDays = null): array
    {
        $plain = bin2hex(random_bytes(32));
        $token = self::query()->create([
            'user_id' => $user->id,
            'name' => $name,
            'token_hash' => self::hashOf($plain),
            'expires_at' => $ttlDays !== null && $ttlDays > 0 ? Carbon::now()->addDays($ttlDays) : null,
        ]);

        return [$plain, $token];
    }

    /** The live token whose text this is, or null. */
    public static function findLive(string $plain): ?self
    {
        if ($plain === '' || strlen($plain) > 200) {
            return null;
        }
        $token = self::query()->where('token_hash', self::hashOf($plain))->first();
        if ($token === null || ($token->expires_at !== null && $token->expires_at->isPast())) {
            return null;
        }

        return $token;
    }

    public static function hashOf(string $plain): string
    {
        return hash('sha256', $plain);
    }

    /** Records the use, at most once per interval so that reads do not write. */
    public function touchLastUsed(): void
    {
        $now = Carbon::now();
        if ($this->last_used_at === null || $this->last_used_at->diffInSeconds($now) >= self::TOUCH_INTERVAL_SECONDS) {
            $this->forceFill(['last_used_at' => $now])->saveQuietly();
        }
    }

    public static function pruneExpired(): int
    {
        return self::query()->whereNotNull('expires_at')->where('expires_at', '<', Carbon::now())->delete();
    }
}

<?php

namespace App\Services\Checkin;

use App\Exceptions\ApiException;
use Illuminate\Cache\RateLimiter;

/**
 * Check-in codes are 4 digits, few enough to be tried one after another:
 * after MAX_FAILURES codes that name no member within DECAY_SECONDS from
 * the same gym and desk (the desk's id, else the signed-in user), further
 * codes are refused with 429 until the minute has passed. Only failures
 * count; replayed codes (typed while the desk was offline) are not held up.
 */
final class CodeAttempts
{
    public const MAX_FAILURES = 10;

    public const DECAY_SECONDS = 60;

    public function __construct(private RateLimiter $limiter)
    {
    }

    /** @throws ApiException 429 too_many_attempts */
    public function guard(int $gymId, string $who): void
    {
        $key = self::key($gymId, $who);
        if ($this->limiter->tooManyAttempts($key, self::MAX_FAILURES)) {
            $wait = max(1, $this->limiter->availableIn($key));
            throw new ApiException(429, 'too_many_attempts', trans_choice('checkin.too_many_attempts', $wait, ['seconds' => $wait]), [], null, ['Retry-After' => (string) $wait]);
        }
    }

    public function failed(int $gymId, string $who): void
    {
        $this->limiter->hit(self::key($gymId, $who), self::DECAY_SECONDS);
    }

    private static function key(int $gymId, string $who): string
    {
        return 'checkin-code:' . $gymId . ':' . sha1($who);
    }
}

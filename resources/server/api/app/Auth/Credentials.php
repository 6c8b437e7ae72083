<?php

namespace App\Auth;

use App\Exceptions\ApiException;
use App\Models\User;
use App\Support\Phone;
use Illuminate\Cache\RateLimiter;
use Illuminate\Contracts\Cache\Repository as Cache;
use Illuminate\Contracts\Hashing\Hasher;
use Illuminate\Http\Request;
use Illuminate\Support\Carbon;

/**
 * Checks a sign-in: a login (phone number or e-mail address) and a
 * password. Only failures count, in two separate limits:
 *
 * - per login, from whatever address: MAX_ATTEMPTS_PER_LOGIN failures
 *   within DECAY_SECONDS lock that login for DECAY_SECONDS, and each further
 *   lock-out within a day lasts twice as long, up to MAX_LOCK_SECONDS; a
 *   success clears the failures and the lock-outs;
 * - per client address (the real client, App\Http\Middleware\
 *   TrustGatewayProxy): MAX_ATTEMPTS_PER_ADDRESS failures within
 *   ADDRESS_DECAY_SECONDS lock that address, for any login.
 *
 * So a guesser is stopped, but a desk at another address, or another login,
 * still signs in. An unknown login costs as much time as a wrong password.
 * Refusals are ApiExceptions in the request's language whose field error is
 * on "login", the field the sign-in form shows them under.
 */
final class Credentials
{
    public const MAX_ATTEMPTS_PER_LOGIN = 5;

    public const DECAY_SECONDS = 60;

    public const MAX_LOCK_SECONDS = 900;

    public const MAX_ATTEMPTS_PER_ADDRESS = 50;

    public const ADDRESS_DECAY_SECONDS = 600;

    private const STRIKES_SECONDS = 86400;

    public function __construct(private RateLimiter $limiter, private Cache $cache, private Hasher $hasher)
    {
    }

    public function check(Request $request, string $login, string $password): User
    {
        $login = self::normaliseLogin($login);
        $perLogin = 'sign-in:login:' . sha1($login);
        $perAddress = 'sign-in:address:' . sha1((string) $request->ip());

        $wait = max($this->lockedFor($perLogin), $this->limiter->tooManyAttempts($perAddress, self::MAX_ATTEMPTS_PER_ADDRESS) ? $this->limiter->availableIn($perAddress) : 0);
        if ($wait > 0) {
            $message = trans_choice('auth.throttle', $wait, ['seconds' => $wait]);

            throw new ApiException(429, 'too_many_requests', $message, ['login' => [$message]], null, ['Retry-After' => (string) $wait]);
        }

        $user = $login === '' ? null : User::query()->where(str_contains($login, '@') ? 'email' : 'phone', $login)->first();
        if ($user === null) {
            $this->hasher->make($password);
        }
        if ($user === null || ! $this->hasher->check($password, $user->password)) {
            $this->limiter->hit($perAddress, self::ADDRESS_DECAY_SECONDS);
            if ($this->limiter->hit($perLogin, self::DECAY_SECONDS) >= self::MAX_ATTEMPTS_PER_LOGIN) {
                $this->lock($perLogin);
            }
            $message = __('auth.failed');

            throw new ApiException(422, 'invalid_credentials', $message, ['login' => [$message]]);
        }
        $this->limiter->clear($perLogin);
        $this->cache->forget($perLogin . ':strikes');

        if ($user->is_banned) {
            $message = __('auth.banned');

            throw new ApiException(403, 'account_banned', $message, ['login' => [$message]]);
        }
        if ($this->hasher->needsRehash($user->password)) {
            $user->forceFill(['password' => $this->hasher->make($password)])->save();
        }

        return $user;
    }

    /** An e-mail address in lower case, or a phone number normalised. */
    public static function normaliseLogin(string $login): string
    {
        $login = trim($login);

        return str_contains($login, '@') ? mb_strtolower($login) : Phone::normalise($login);
    }

    /** Seconds until a locked login may try again; 0 when it is not locked. */
    private function lockedFor(string $key): int
    {
        return max(0, (int) $this->cache->get($key . ':locked_until', 0) - Carbon::now()->getTimestamp());
    }

    /** Locks a login that used up its failures, each lock-out of the day twice as long as the last. */
    private function lock(string $key): void
    {
        $strikes = (int) $this->cache->get($key . ':strikes', 0) + 1;
        $this->cache->put($key . ':strikes', $strikes, self::STRIKES_SECONDS);
        $seconds = min(self::MAX_LOCK_SECONDS, self::DECAY_SECONDS * 2 ** min($strikes - 1, 10));
        $this->cache->put($key . ':locked_until', Carbon::now()->getTimestamp() + $seconds, $seconds);
        $this->limiter->clear($key);
    }
}

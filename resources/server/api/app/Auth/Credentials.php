<?php

namespace App\Auth;

use App\Exceptions\ApiException;
use App\Models\User;
use App\Support\Phone;
use Illuminate\Cache\RateLimiter;
use Illuminate\Contracts\Hashing\Hasher;
use Illuminate\Http\Request;

/**
 * Checks a sign-in: a login (phone number or e-mail address) and a
 * password. Failed attempts are limited per login and client address and
 * per client address alone; a success clears the count of its login. An
 * unknown login costs as much time as a wrong password. Refusals are
 * ApiExceptions whose field error is on "login", the field the sign-in form
 * shows them under.
 */
final class Credentials
{
    public const MAX_ATTEMPTS_PER_LOGIN = 5;

    public const MAX_ATTEMPTS_PER_ADDRESS = 30;

    public const DECAY_SECONDS = 60;

    private const FAILED = 'These credentials do not match our records.';

    private const BANNED = 'This account is suspended.';

    public function __construct(private RateLimiter $limiter, private Hasher $hasher)
    {
    }

    public function check(Request $request, string $login, string $password): User
    {
        $login = self::normaliseLogin($login);
        $address = (string) $request->ip();
        $perLogin = 'login:'.sha1($login.'|'.$address);
        $perAddress = 'login-address:'.sha1($address);

        foreach ([$perLogin => self::MAX_ATTEMPTS_PER_LOGIN, $perAddress => self::MAX_ATTEMPTS_PER_ADDRESS] as $key => $max) {
            if ($this->limiter->tooManyAttempts($key, $max)) {
                $seconds = max(1, $this->limiter->availableIn($key));
                $message = "Too many sign-in attempts. Try again in {$seconds} seconds.";

                throw new ApiException(429, 'too_many_requests', $message, ['login' => [$message]], null, ['Retry-After' => (string) $seconds]);
            }
        }

        $user = $login === '' ? null : User::query()->where(str_contains($login, '@') ? 'email' : 'phone', $login)->first();
        if ($user === null) {
            $this->hasher->make($password);
        }
        if ($user === null || ! $this->hasher->check($password, $user->password)) {
            $this->limiter->hit($perLogin, self::DECAY_SECONDS);
            $this->limiter->hit($perAddress, self::DECAY_SECONDS);

            throw new ApiException(422, 'invalid_credentials', self::FAILED, ['login' => [self::FAILED]]);
        }
        $this->limiter->clear($perLogin);

        if ($user->is_banned) {
            throw new ApiException(403, 'account_banned', self::BANNED, ['login' => [self::BANNED]]);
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
}

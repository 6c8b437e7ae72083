<?php

namespace App\Auth;

use App\Exceptions\ApiException;
use Illuminate\Cache\RateLimiter;
use Illuminate\Http\Request;

/**
 * Limits on the ways to learn about or make accounts without signing in
 * as them:
 *
 * - lookups: every check of whether a phone number or e-mail address
 *   already has an account (the uniqueness rule of registration and of a
 *   profile change, and the login of someone added to a gym's staff)
 *   counts per client address, per signed-in user from any address, and,
 *   from any address, per phone or address looked up;
 * - registrations: only attempts that reach the creation of an account
 *   count, per client address; a form refused by validation costs nothing.
 *
 * A limit reached is a 429 in the request's language with Retry-After.
 */
final class AccountLimits
{
    public const LOOKUPS_PER_ADDRESS = 30;

    public const LOOKUPS_PER_USER = 30;

    public const LOOKUPS_PER_VALUE = 10;

    public const LOOKUP_DECAY_SECONDS = 3600;

    public const REGISTRATIONS_PER_ADDRESS = 10;

    public const REGISTRATION_DECAY_SECONDS = 3600;

    public function __construct(private RateLimiter $limiter)
    {
    }

    /**
     * Counts the lookups of the given values (normalised phone numbers or
     * e-mail addresses; empty ones are left out), or refuses them all when
     * the client or one of the values has used up its allowance.
     *
     * @param  list<string|null>  $values
     */
    public function lookup(Request $request, array $values): void
    {
        $values = array_values(array_filter($values, static fn ($value) => is_string($value) && $value !== ''));
        if ($values === []) {
            return;
        }
        $limits = ['account-lookup:address:' . sha1((string) $request->ip()) => self::LOOKUPS_PER_ADDRESS];
        $user = $request->user();
        if ($user !== null) {
            $limits['account-lookup:user:' . $user->getAuthIdentifier()] = self::LOOKUPS_PER_USER;
        }
        foreach ($values as $value) {
            $limits['account-lookup:value:' . sha1($value)] = self::LOOKUPS_PER_VALUE;
        }
        $this->refuseWhenUsedUp($limits, 'auth.lookup_throttle');
        foreach (array_keys($limits) as $key) {
            $this->limiter->hit($key, self::LOOKUP_DECAY_SECONDS);
        }
    }

    /** Counts an attempt to create an account, or refuses it when the client has used up its allowance. */
    public function registration(Request $request): void
    {
        $key = 'registration:address:' . sha1((string) $request->ip());
        $this->refuseWhenUsedUp([$key => self::REGISTRATIONS_PER_ADDRESS], 'auth.registration_throttle');
        $this->limiter->hit($key, self::REGISTRATION_DECAY_SECONDS);
    }

    /** @param  array<string, int>  $limits  key => most attempts */
    private function refuseWhenUsedUp(array $limits, string $text): void
    {
        $wait = 0;
        foreach ($limits as $key => $max) {
            if ($this->limiter->tooManyAttempts($key, $max)) {
                $wait = max($wait, $this->limiter->availableIn($key), 1);
            }
        }
        if ($wait > 0) {
            throw new ApiException(429, 'too_many_requests', trans_choice($text, $wait, ['seconds' => $wait]), [], null, ['Retry-After' => (string) $wait]);
        }
    }
}

<?php

namespace App\Auth;

use App\Models\ApiToken;
use App\Models\User;
use Illuminate\Contracts\Auth\Factory as AuthFactory;
use Illuminate\Http\Request;

/**
 * Who sends a request. A request with a bearer token is its token's user,
 * or nobody when the token is unknown, expired or its user banned; there is
 * then no fall-back to a session. A request without one is the user of its
 * browser session, when the request has a session (App\Http\Middleware\
 * BrowserSession gives one only to the browser page's requests). The token
 * found is kept on the request under TOKEN_ATTRIBUTE.
 *
 * A browser session holds a fingerprint of the password its user signed in
 * with (bindSession); once the password changes, every session with the old
 * fingerprint is signed out, except the one that made the change, which is
 * bound again to the new password.
 */
final class Authenticator
{
    public const TOKEN_ATTRIBUTE = 'tarvo.api_token';

    private const SESSION_PASSWORD = 'tarvo.password';

    public function __construct(private AuthFactory $auth)
    {
    }

    public function resolve(Request $request): ?User
    {
        $request->attributes->remove(self::TOKEN_ATTRIBUTE);

        $bearer = self::bearerToken($request);
        if ($bearer !== null) {
            $token = ApiToken::findLive($bearer);
            $user = $token?->user;
            if ($user === null || $user->is_banned) {
                return null;
            }
            $token->touchLastUsed();
            $request->attributes->set(self::TOKEN_ATTRIBUTE, $token);

            return $user;
        }

        if (! $request->hasSession()) {
            return null;
        }
        $guard = $this->auth->guard('web');
        $user = $guard->user();
        if (! $user instanceof User) {
            return null;
        }
        if ($user->is_banned) {
            $guard->logout();

            return null;
        }
        $bound = $request->session()->get(self::SESSION_PASSWORD);
        if ($bound === null) {
            // A session signed in again by its remember-me cookie (whose
            // token a password change renews) takes the current password.
            self::bindSession($request, $user);
        } elseif (! is_string($bound) || ! hash_equals(self::fingerprint($user), $bound)) {
            $guard->logoutCurrentDevice();

            return null;
        }

        return $user;
    }

    /** Ties the request's browser session, if it has one, to the user's current password. */
    public static function bindSession(Request $request, User $user): void
    {
        if ($request->hasSession()) {
            $request->session()->put(self::SESSION_PASSWORD, self::fingerprint($user));
        }
    }

    /** A keyed hash of the stored password hash, so that the session store holds neither. */
    private static function fingerprint(User $user): string
    {
        return hash_hmac('sha256', (string) $user->password, (string) config('app.key'));
    }

    /** The token of an "Authorization: Bearer <token>" header, or null. */
    public static function bearerToken(Request $request): ?string
    {
        $header = (string) $request->headers->get('Authorization', '');
        if (preg_match('/^Bearer\s+(\S+)\s*$/i', $header, $m) !== 1) {
            return null;
        }

        return $m[1];
    }
}

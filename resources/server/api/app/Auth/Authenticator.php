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
 */
final class Authenticator
{
    public const TOKEN_ATTRIBUTE = 'tarvo.api_token';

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
        if ($user instanceof User && $user->is_banned) {
            $guard->logout();

            return null;
        }

        return $user instanceof User ? $user : null;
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

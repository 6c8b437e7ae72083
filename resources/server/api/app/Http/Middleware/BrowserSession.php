<?php

namespace App\Http\Middleware;

use App\Auth\Authenticator;
use Closure;
use Illuminate\Cookie\Middleware\AddQueuedCookiesToResponse;
use Illuminate\Cookie\Middleware\EncryptCookies;
use Illuminate\Http\Request;
use Illuminate\Pipeline\Pipeline;
use Illuminate\Session\Middleware\StartSession;
use Symfony\Component\HttpFoundation\Response;

/**
 * Gives the requests of the browser page a cookie session: encrypted
 * cookies, the session, and the CSRF check of writes, whose token the page
 * gets as the XSRF-TOKEN cookie and echoes in X-XSRF-TOKEN. A request is
 * the browser page's when its Origin (else its Referer) names one of the
 * hosts of "tarvo.stateful_hosts" and it carries no bearer token. Every
 * other request, such as the desktop program's, has no session and no
 * cookies are read or set for it.
 */
class BrowserSession
{
    public function handle(Request $request, Closure $next): Response
    {
        if (! self::isBrowserRequest($request)) {
            return $next($request);
        }

        return (new Pipeline(app()))
            ->send($request)
            ->through([
                EncryptCookies::class,
                AddQueuedCookiesToResponse::class,
                StartSession::class,
                VerifyCsrfToken::class,
            ])
            ->then(fn (Request $request) => $next($request));
    }

    public static function isBrowserRequest(Request $request): bool
    {
        if (Authenticator::bearerToken($request) !== null) {
            return false;
        }
        $source = $request->headers->get('Origin') ?: $request->headers->get('Referer');
        if (! is_string($source) || $source === '') {
            return false;
        }
        $parts = parse_url($source);
        if (! is_array($parts) || ! in_array(strtolower($parts['scheme'] ?? ''), ['http', 'https'], true) || ($parts['host'] ?? '') === '') {
            return false;
        }
        $host = strtolower($parts['host']) . (isset($parts['port']) ? ':' . $parts['port'] : '');

        return in_array($host, (array) config('tarvo.stateful_hosts', []), true);
    }
}

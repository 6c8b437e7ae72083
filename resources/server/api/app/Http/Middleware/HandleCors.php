<?php

namespace App\Http\Middleware;

use Closure;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/**
 * Cross-origin access for the web application, which is served from another
 * origin than the API (the desktop web view, or a browser). Preflight
 * requests are answered here with 204, granting of the requested headers
 * those in "tarvo.cors_headers"; every other answer from an allowed origin,
 * errors included, carries Access-Control-Allow-Origin so that the page can
 * read it. Allowed origins are the desktop page's own ("tarvo.shell_origin")
 * and those of "tarvo.cors_origins", where "*" allows all; a listed origin
 * is echoed with credentials allowed (the browser's cookie session), "*"
 * never allows credentials.
 */
class HandleCors
{
    public function handle(Request $request, Closure $next): Response
    {
        $origin = $request->headers->get('Origin');
        $allowed = $origin !== null ? $this->allowedOrigin($origin) : null;

        if ($allowed !== null && $request->isMethod('OPTIONS') && $request->headers->has('Access-Control-Request-Method')) {
            $response = new Response('', 204);
            $response->headers->set('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
            $granted = $this->grantedHeaders((string) $request->headers->get('Access-Control-Request-Headers', ''));
            if ($granted !== '') {
                $response->headers->set('Access-Control-Allow-Headers', $granted);
            }
            $response->headers->set('Access-Control-Max-Age', '600');

            return $this->withOrigin($response, $allowed);
        }

        $response = $next($request);
        if ($allowed === null) {
            return $response;
        }
        $response->headers->set('Access-Control-Expose-Headers', implode(', ', (array) config('tarvo.cors_exposed_headers', [])));

        return $this->withOrigin($response, $allowed);
    }

    private function allowedOrigin(string $origin): ?string
    {
        $origins = (array) config('tarvo.cors_origins', []);

        return match (true) {
            $origin !== '*' && in_array($origin, $origins, true) => $origin,
            in_array('*', $origins, true) => '*',
            $origin === config('tarvo.shell_origin') => $origin,
            default => null,
        };
    }

    /** The requested header names that may be sent, in the request's order and spelling. */
    private function grantedHeaders(string $requested): string
    {
        $allowed = array_map('strtolower', (array) config('tarvo.cors_headers', []));
        $names = array_filter(array_map('trim', explode(',', $requested)), 'strlen');

        return implode(',', array_filter($names, static fn (string $name): bool => in_array(strtolower($name), $allowed, true)));
    }

    private function withOrigin(Response $response, string $allowed): Response
    {
        $response->headers->set('Access-Control-Allow-Origin', $allowed);
        if ($allowed !== '*') {
            $response->headers->set('Access-Control-Allow-Credentials', 'true');
            $response->setVary('Origin', false);
        }

        return $response;
    }
}

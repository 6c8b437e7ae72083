<?php

namespace App\Http\Middleware;

use Closure;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/**
 * Cross-origin access for the web application, which is served from another
 * origin than the API (the desktop web view, or a browser). Preflight
 * requests are answered here with 204; every other answer from an allowed
 * origin, errors included, carries Access-Control-Allow-Origin so that the
 * page can read it. Allowed origins come from the "tarvo.cors_origins"
 * setting; "*" allows all.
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
            $requested = $request->headers->get('Access-Control-Request-Headers');
            if ($requested !== null && $requested !== '') {
                $response->headers->set('Access-Control-Allow-Headers', $requested);
            }
            $response->headers->set('Access-Control-Max-Age', '600');

            return $this->withOrigin($response, $allowed);
        }

        $response = $next($request);

        return $allowed !== null ? $this->withOrigin($response, $allowed) : $response;
    }

    private function allowedOrigin(string $origin): ?string
    {
        $origins = (array) config('tarvo.cors_origins', []);
        if (in_array('*', $origins, true)) {
            return '*';
        }

        return in_array($origin, $origins, true) ? $origin : null;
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

<?php

namespace App\Http\Middleware;

use Closure;
use Illuminate\Auth\AuthenticationException;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/**
 * Lets through only requests of a signed-in user (App\Auth\Authenticator);
 * others are answered 401.
 */
class Authenticate
{
    public function handle(Request $request, Closure $next): Response
    {
        if ($request->user() === null) {
            throw new AuthenticationException('Unauthenticated.');
        }

        return $next($request);
    }
}

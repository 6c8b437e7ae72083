<?php

namespace App\Http\Middleware;

use App\Exceptions\ApiException;
use App\Services\Admin\SuperAdmins;
use Closure;
use Illuminate\Auth\AuthenticationException;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/**
 * Lets through only the platform's administrators (App\Services\Admin\
 * SuperAdmins): nobody signed in is answered 401, any other user 403.
 */
class SuperAdmin
{
    public function handle(Request $request, Closure $next): Response
    {
        $user = $request->user();
        if ($user === null) {
            throw new AuthenticationException('Unauthenticated.');
        }
        if (! SuperAdmins::is($user)) {
            throw new ApiException(403, 'forbidden', __('admin.forbidden'));
        }

        return $next($request);
    }
}

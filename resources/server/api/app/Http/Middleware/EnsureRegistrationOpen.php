<?php

namespace App\Http\Middleware;

use App\Exceptions\ApiException;
use App\Models\Gym;
use Closure;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/**
 * A gym's PC serves one gym: once it holds a gym, registration there is
 * closed (403 "registration_closed"), before the form is even read.
 */
class EnsureRegistrationOpen
{
    public function handle(Request $request, Closure $next): Response
    {
        if (config('tarvo.server') === 'gym-pc' && Gym::query()->exists()) {
            throw new ApiException(403, 'registration_closed', __('auth.registration_closed'));
        }

        return $next($request);
    }
}

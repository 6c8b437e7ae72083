<?php

namespace App\Http;

use Illuminate\Foundation\Http\Kernel as HttpKernel;

class Kernel extends HttpKernel
{
    protected $middleware = [
        // First, so that every answer, also a refusal of a later middleware, is in the request's language.
        \App\Http\Middleware\SetLocale::class,
        \App\Http\Middleware\TrustGatewayProxy::class,
        \App\Http\Middleware\HandleCors::class,
        \App\Http\Middleware\RequireSupportedDesktop::class,
        // Before the framework's own limit, so that a terminal gets a plain 413.
        \App\Http\Middleware\LimitTerminalBody::class,
        \Illuminate\Foundation\Http\Middleware\ValidatePostSize::class,
        \Illuminate\Foundation\Http\Middleware\TrimStrings::class,
        \Illuminate\Foundation\Http\Middleware\ConvertEmptyStringsToNull::class,
    ];

    protected $middlewareGroups = [
        'api' => [
            \App\Http\Middleware\RefuseControlCharacters::class,
            \App\Http\Middleware\BrowserSession::class,
            \Illuminate\Routing\Middleware\SubstituteBindings::class,
            // Every write with an Idempotency-Key takes effect once.
            \App\Http\Middleware\EnsureIdempotency::class,
        ],
    ];

    protected $routeMiddleware = [
        'auth.api' => \App\Http\Middleware\Authenticate::class,
        'registration.open' => \App\Http\Middleware\EnsureRegistrationOpen::class,
        'gym' => \App\Http\Middleware\GymAccess::class,
        'super.admin' => \App\Http\Middleware\SuperAdmin::class,
        'bindings' => \Illuminate\Routing\Middleware\SubstituteBindings::class,
        'throttle' => \Illuminate\Routing\Middleware\ThrottleRequests::class,
    ];

    /**
     * Order of route middleware whatever their group: the session first,
     * then who the user is, rate limits and bindings, the user's rights in
     * the gym, and the idempotency claim last, right around the handler.
     */
    protected $middlewarePriority = [
        \App\Http\Middleware\BrowserSession::class,
        \App\Http\Middleware\Authenticate::class,
        \Illuminate\Routing\Middleware\ThrottleRequests::class,
        \Illuminate\Routing\Middleware\SubstituteBindings::class,
        \App\Http\Middleware\GymAccess::class,
        \App\Http\Middleware\SuperAdmin::class,
        \App\Http\Middleware\EnsureIdempotency::class,
    ];

    /**
     * Every answer, also one rendered from an exception or made by a
     * middleware, is prepared for its request, so that it speaks the
     * request's HTTP version (HTTP/1.1 for HTTP/1.1 clients) and has no body
     * for HEAD, and carries the security headers (SecurityHeaders).
     */
    public function handle($request)
    {
        return SecurityHeaders::apply(parent::handle($request))->prepare($request);
    }
}

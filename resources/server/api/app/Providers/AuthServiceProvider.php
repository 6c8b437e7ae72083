<?php

namespace App\Providers;

use App\Auth\Authenticator;
use Illuminate\Support\Facades\Auth;
use Illuminate\Support\ServiceProvider;

class AuthServiceProvider extends ServiceProvider
{
    public function boot(): void
    {
        // The "api" guard: bearer token or browser session (App\Auth\Authenticator).
        Auth::viaRequest('tarvo', fn ($request) => $this->app->make(Authenticator::class)->resolve($request));
    }
}

<?php

namespace App\Providers;

use App\Http\Controllers\CsrfCookieController;
use App\Http\Controllers\Devices\IclockController;
use App\Http\Controllers\JoinController;
use App\Http\Middleware\BrowserSession;
use App\Http\Middleware\LocalTerminalsOnGymPc;
use Illuminate\Foundation\Support\Providers\RouteServiceProvider as ServiceProvider;
use Illuminate\Support\Facades\Route;

class RouteServiceProvider extends ServiceProvider
{
    public function boot(): void
    {
        $this->routes(function (): void {
            Route::prefix('api')
                ->middleware('api')
                ->group(base_path('routes/api.php'));

            // Where the browser page fetches its CSRF cookie before its first write.
            Route::get('sanctum/csrf-cookie', CsrfCookieController::class)->middleware(BrowserSession::class);

            // What a phone opens from the gym PC's QR code.
            Route::get('join', JoinController::class);

            // The fingerprint terminals' push protocol, at the root where the
            // terminals look for it; they sign nothing and keep no session.
            // On a gym PC only local requests reach it (its uploads are
            // bounded by LimitTerminalBody, before any route).
            Route::match(['GET', 'POST'], 'iclock/{command}', IclockController::class)->where('command', '[A-Za-z]+(\.aspx)*')
                ->middleware(LocalTerminalsOnGymPc::class);
        });
    }
}

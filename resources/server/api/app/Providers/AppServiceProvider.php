<?php

namespace App\Providers;

use App\Database\SqliteConnector;
use Illuminate\Support\ServiceProvider;

class AppServiceProvider extends ServiceProvider
{
    public function register(): void
    {
        $this->app->bind('db.connector.sqlite', SqliteConnector::class);

        // Deprecation notices raised by the framework's own libraries under
        // this PHP version are no faults of the server; without debugging
        // they are not reported, so that PHP does not print them into the
        // output of artisan runs (the host shows that output on failures).
        if (! $this->app['config']->get('app.debug')) {
            error_reporting(E_ALL & ~E_DEPRECATED & ~E_USER_DEPRECATED);
        }
    }
}

<?php

/*
 * Creates the application. Every setting comes from the process environment;
 * the host that starts PHP chooses the storage folder (LARAVEL_STORAGE_PATH)
 * and the framework's cache files (APP_PACKAGES_CACHE, APP_SERVICES_CACHE,
 * APP_CONFIG_CACHE, APP_ROUTES_CACHE, APP_EVENTS_CACHE; a relative path is
 * taken from this application's folder, which the framework does itself).
 */

$app = new Illuminate\Foundation\Application(dirname(__DIR__));

$storage = getenv('LARAVEL_STORAGE_PATH');
if (is_string($storage) && $storage !== '') {
    $app->useStoragePath($storage);
}

$app->singleton(Illuminate\Contracts\Http\Kernel::class, App\Http\Kernel::class);
$app->singleton(Illuminate\Contracts\Console\Kernel::class, App\Console\Kernel::class);
$app->singleton(Illuminate\Contracts\Debug\ExceptionHandler::class, App\Exceptions\Handler::class);

return $app;

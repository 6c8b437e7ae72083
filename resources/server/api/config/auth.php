<?php

return [

    'defaults' => [
        'guard' => 'api',
    ],

    'guards' => [
        // Bearer token, else the browser session (App\Auth\Authenticator).
        'api' => ['driver' => 'tarvo'],

        // The browser session itself; used through the "api" guard.
        'web' => ['driver' => 'session', 'provider' => 'users'],
    ],

    'providers' => [
        'users' => ['driver' => 'eloquent', 'model' => App\Models\User::class],
    ],

    'password_timeout' => 10800,

];

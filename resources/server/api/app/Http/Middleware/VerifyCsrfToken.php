<?php

namespace App\Http\Middleware;

use Illuminate\Foundation\Http\Middleware\VerifyCsrfToken as Middleware;

/**
 * The framework's CSRF check of browser-session writes (the X-XSRF-TOKEN
 * header echoing the XSRF-TOKEN cookie), applied also when tests run.
 */
class VerifyCsrfToken extends Middleware
{
    protected function runningUnitTests()
    {
        return false;
    }
}

<?php

namespace App\Http\Controllers;

use Illuminate\Http\Response;

/**
 * GET /sanctum/csrf-cookie: an empty 204 on which the browser page gets its
 * session and XSRF-TOKEN cookies (App\Http\Middleware\BrowserSession); other
 * clients get no cookies.
 */
class CsrfCookieController
{
    public function __invoke(): Response
    {
        return new Response('', 204);
    }
}

<?php

namespace App\Http\Middleware;

use Closure;
use Illuminate\Http\Request;
use Illuminate\Http\Response;

/**
 * Refuses a request under /iclock/ (the terminals' protocol) whose body is
 * larger than any terminal sends (413, plain text) before the application
 * reads it: by its Content-Length when it has one, else by reading at most
 * one byte past the limit. Other paths are not looked at.
 */
class LimitTerminalBody
{
    public const MAX_BYTES = 2 * 1024 * 1024;

    public function handle(Request $request, Closure $next)
    {
        if (! str_starts_with($request->getPathInfo(), '/iclock/')) {
            return $next($request);
        }
        $length = $request->headers->get('Content-Length');
        if ($length !== null && $length !== '') {
            if (! ctype_digit($length) || strlen(ltrim($length, '0')) > 10 || (int) $length > self::MAX_BYTES) {
                return self::tooLarge();
            }
        } elseif ($request->isMethod('POST')) {
            $stream = $request->getContent(true);
            $head = is_resource($stream) ? stream_get_contents($stream, self::MAX_BYTES + 1) : '';
            if (is_string($head) && strlen($head) > self::MAX_BYTES) {
                return self::tooLarge();
            }
        }

        return $next($request);
    }

    private static function tooLarge(): Response
    {
        return new Response('Too large', 413, ['Content-Type' => 'text/plain; charset=UTF-8', 'Connection' => 'close']);
    }
}

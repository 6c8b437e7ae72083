<?php

namespace App\Http;

use Symfony\Component\HttpFoundation\Response;

/**
 * Headers that keep every answer of the server, errors and stored files
 * included, from being read as another type than the one it declares,
 * from being shown inside another site's frame, and from telling the
 * addresses it links to where it was opened:
 * - X-Content-Type-Options: nosniff;
 * - Content-Security-Policy: frame-ancestors 'none' (and X-Frame-Options:
 *   DENY for browsers that know only that). A policy the answer sets itself
 *   (an HTML page) is kept; it gets frame-ancestors 'none' added unless it
 *   names its own frame-ancestors;
 * - Referrer-Policy: no-referrer, unless the answer sets its own. The page
 *   calls the server from another origin with its bearer token or cookie;
 *   neither needs a Referer.
 */
final class SecurityHeaders
{
    public static function apply(Response $response): Response
    {
        $headers = $response->headers;
        $headers->set('X-Content-Type-Options', 'nosniff');
        $policy = trim((string) $headers->get('Content-Security-Policy', ''));
        if ($policy === '') {
            $headers->set('Content-Security-Policy', "frame-ancestors 'none'");
        } elseif (preg_match('/(^|;)\s*frame-ancestors(\s|;|$)/i', $policy) !== 1) {
            $headers->set('Content-Security-Policy', rtrim($policy, "; \t") . "; frame-ancestors 'none'");
        }
        if (! $headers->has('X-Frame-Options')) {
            $headers->set('X-Frame-Options', 'DENY');
        }
        if (! $headers->has('Referrer-Policy')) {
            $headers->set('Referrer-Policy', 'no-referrer');
        }

        return $response;
    }
}

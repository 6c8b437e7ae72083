<?php

namespace App\Http\Middleware;

use App\Exceptions\ApiException;
use Closure;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/**
 * Refuses API requests of a desktop program older than
 * "tarvo.min_desktop_version" with 426 and the code "upgrade_required"; the
 * program names its version in X-Corvel-Desktop, and a version that cannot
 * be read counts as too old. Requests without the header (browsers) and the
 * two probes, by which a program recognises the server before anything
 * else, are not checked.
 */
class RequireSupportedDesktop
{
    public const HEADER = 'X-Corvel-Desktop';

    public function handle(Request $request, Closure $next): Response
    {
        $version = $request->headers->get(self::HEADER);
        if ($version === null || ! $request->is('api/*') || $request->is('api/health', 'api/v1/server')) {
            return $next($request);
        }

        $minimum = (string) config('tarvo.min_desktop_version');
        if (! self::isSupported(trim($version), $minimum)) {
            throw new ApiException(
                426,
                'upgrade_required',
                __('messages.upgrade_required'),
                [],
                ['minimum_version' => $minimum],
            );
        }

        return $next($request);
    }

    /** Whether a version ("1.11.2", "1.12.0-rc.1", "2.0.0+build.5") is at least the minimum. */
    public static function isSupported(string $version, string $minimum): bool
    {
        if (preg_match('/^(\d+(?:\.\d+){0,3}(?:-[0-9A-Za-z.-]+)?)(?:\+[0-9A-Za-z.-]+)?$/', $version, $m) !== 1) {
            return false;
        }

        return $minimum === '' || version_compare($m[1], $minimum, '>=');
    }
}

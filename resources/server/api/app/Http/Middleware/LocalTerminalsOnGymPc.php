<?php

namespace App\Http\Middleware;

use Closure;
use Illuminate\Http\Request;
use Illuminate\Http\Response;
use Symfony\Component\HttpFoundation\IpUtils;

/**
 * On a gym's PC the terminals' protocol is for the PC's own relay and the
 * gym's local network only: terminals sign nothing, so a request that came
 * through the tunnel (it carries the tunnel's CF-Connecting-IP) or from
 * any other address is answered 404 as if there were no such path. The
 * client address is the one the PC's gateway forwarded (TrustGatewayProxy).
 * The hosted service answers every address.
 */
class LocalTerminalsOnGymPc
{
    public const LOCAL_NETWORKS = [
        '127.0.0.0/8', '10.0.0.0/8', '172.16.0.0/12', '192.168.0.0/16', '169.254.0.0/16',
        '::1/128', 'fc00::/7', 'fe80::/10',
    ];

    public function handle(Request $request, Closure $next)
    {
        if (config('tarvo.server') === 'gym-pc' && ($request->headers->has('CF-Connecting-IP') || ! self::isLocal($request->ip()))) {
            return new Response('Not found', 404, ['Content-Type' => 'text/plain; charset=UTF-8']);
        }

        return $next($request);
    }

    public static function isLocal(?string $ip): bool
    {
        if ($ip === null || $ip === '') {
            return false;
        }
        // An IPv4 address written as IPv6 (::ffff:a.b.c.d) counts as that IPv4 address.
        if (preg_match('/^::ffff:(\d{1,3}(?:\.\d{1,3}){3})$/Di', $ip, $m) === 1) {
            $ip = $m[1];
        }

        return filter_var($ip, FILTER_VALIDATE_IP) !== false && IpUtils::checkIp($ip, self::LOCAL_NETWORKS);
    }
}

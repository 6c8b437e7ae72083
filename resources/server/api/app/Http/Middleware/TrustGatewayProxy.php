<?php

namespace App\Http\Middleware;

use Illuminate\Http\Middleware\TrustProxies;
use Illuminate\Http\Request;

/**
 * Which forwarding headers are believed. On a gym's PC the server runs
 * behind the PC's own gateway on loopback, which replaces every
 * X-Forwarded-* header a client sent with its own: X-Forwarded-For is the
 * tunnel's CF-Connecting-IP, else the peer. Other programs on the PC reach
 * the workers' ports on loopback too, so a request counts as the gateway's
 * only when it also carries the gateway's secret for this start
 * (X-Tarvo-Gateway, tarvo.gateway_secret); then, and only from loopback,
 * X-Forwarded-For, -Proto, -Port and -Host count. Anywhere else (the hosted
 * service, or a request without the secret) no proxy is trusted and the
 * client is the connection's peer (REMOTE_ADDR), whatever headers it sends.
 */
class TrustGatewayProxy extends TrustProxies
{
    public const SECRET_HEADER = 'X-Tarvo-Gateway';

    private const LOOPBACK = ['127.0.0.1', '::1'];

    protected $headers = Request::HEADER_X_FORWARDED_FOR | Request::HEADER_X_FORWARDED_HOST
        | Request::HEADER_X_FORWARDED_PORT | Request::HEADER_X_FORWARDED_PROTO;

    protected function setTrustedProxyIpAddresses(Request $request)
    {
        if (config('tarvo.server') === 'gym-pc' && $this->fromGateway($request)) {
            $request->setTrustedProxies(self::LOOPBACK, $this->headers);
        }
        // The secret goes no further than this check.
        $request->headers->remove(self::SECRET_HEADER);
        $request->server->remove('HTTP_X_TARVO_GATEWAY');
    }

    protected function getTrustedHeaderNames()
    {
        return $this->headers;
    }

    private function fromGateway(Request $request): bool
    {
        $secret = (string) config('tarvo.gateway_secret', '');
        $sent = $request->headers->get(self::SECRET_HEADER);

        return $secret !== '' && is_string($sent) && hash_equals($secret, $sent);
    }
}

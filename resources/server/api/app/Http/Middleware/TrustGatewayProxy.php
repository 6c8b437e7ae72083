<?php

namespace App\Http\Middleware;

use Illuminate\Http\Middleware\TrustProxies;
use Illuminate\Http\Request;

/**
 * Which forwarding headers are believed. On a gym's PC the server runs
 * behind the PC's own gateway on loopback, which replaces every
 * X-Forwarded-* header a client sent with its own: X-Forwarded-For is the
 * tunnel's CF-Connecting-IP, else the peer. There, and only for requests
 * from loopback, X-Forwarded-For, -Proto, -Port and -Host count. Anywhere
 * else (the hosted service) no proxy is trusted and the client is the
 * connection's peer (REMOTE_ADDR), whatever headers it sends.
 */
class TrustGatewayProxy extends TrustProxies
{
    private const LOOPBACK = ['127.0.0.1', '::1'];

    protected $headers = Request::HEADER_X_FORWARDED_FOR | Request::HEADER_X_FORWARDED_HOST
        | Request::HEADER_X_FORWARDED_PORT | Request::HEADER_X_FORWARDED_PROTO;

    protected function setTrustedProxyIpAddresses(Request $request)
    {
        if (config('tarvo.server') === 'gym-pc') {
            $request->setTrustedProxies(self::LOOPBACK, $this->headers);
        }
    }

    protected function getTrustedHeaderNames()
    {
        return $this->headers;
    }
}

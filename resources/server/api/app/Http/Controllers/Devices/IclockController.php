<?php

namespace App\Http\Controllers\Devices;

use App\Services\Devices\PushProtocol;
use Illuminate\Http\Request;
use Illuminate\Http\Response;

/**
 * The terminals' requests under /iclock/ (App\Services\Devices\PushProtocol):
 * no sign-in, session or CSRF token; every answer is plain text. The
 * command name is the path after /iclock/ without a trailing ".aspx".
 */
class IclockController
{
    public function __construct(private PushProtocol $protocol)
    {
    }

    public function __invoke(Request $request, string $command): Response
    {
        $name = preg_replace('/(\.aspx)+$/', '', $command);
        $serial = self::param($request, 'SN');
        $device = $this->protocol->seen($serial, $request->ip());

        if ($request->isMethod('POST')) {
            $body = $request->getContent();
            if ($name === 'devicecmd') {
                $this->protocol->commandResults($device, $body);

                return self::text('OK');
            }
            $count = $this->protocol->upload($device, $name, self::param($request, 'table'), $body);

            return self::text($name === 'cdata' ? "OK: $count" : 'OK');
        }

        return match ($name) {
            'cdata' => self::text(self::param($request, 'options') === 'all' ? $this->protocol->handshake($device, $serial) : 'OK'),
            'getrequest' => self::text($this->protocol->nextCommand($device, self::param($request, 'INFO'))),
            default => self::text('OK'),
        };
    }

    private static function param(Request $request, string $key): string
    {
        $value = $request->query($key);

        return is_string($value) ? $value : '';
    }

    private static function text(string $body): Response
    {
        return new Response($body, 200, ['Content-Type' => 'text/plain; charset=UTF-8']);
    }
}

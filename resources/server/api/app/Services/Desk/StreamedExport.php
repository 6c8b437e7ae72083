<?php

namespace App\Services\Desk;

use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\StreamedResponse;

/**
 * A large JSON answer ({data: ...}) written out as it is read, and
 * gzip-compressed on the way when the client accepts it (a full desk copy
 * is about eight times smaller so). A failure part way leaves the answer
 * cut short, which the client cannot read and asks again for. These
 * answers hold members' personal data: they are never cached on the way.
 */
final class StreamedExport
{
    /** @param callable(JsonStream): void $write writes the value of `data` */
    public static function response(Request $request, callable $write): StreamedResponse
    {
        $gzip = self::acceptsGzip((string) $request->header('Accept-Encoding', ''));
        $headers = ['Content-Type' => 'application/json', 'Cache-Control' => 'no-store', 'Vary' => 'Accept-Encoding'];
        if ($gzip) {
            $headers['Content-Encoding'] = 'gzip';
        }

        return new StreamedResponse(static function () use ($write, $gzip): void {
            $deflate = $gzip ? deflate_init(ZLIB_ENCODING_GZIP, ['level' => 6]) : null;
            $out = new JsonStream(static function (string $text) use ($deflate): void {
                echo $deflate !== null ? deflate_add($deflate, $text, ZLIB_NO_FLUSH) : $text;
            });
            $out->open()->key('data');
            $write($out);
            $out->close()->flush();
            if ($deflate !== null) {
                echo deflate_add($deflate, '', ZLIB_FINISH);
            }
        }, 200, $headers);
    }

    /** Whether an Accept-Encoding header lists gzip without refusing it (q=0). */
    private static function acceptsGzip(string $header): bool
    {
        foreach (explode(',', strtolower($header)) as $coding) {
            $parts = array_map('trim', explode(';', $coding));
            if ($parts[0] !== 'gzip' && $parts[0] !== 'x-gzip') {
                continue;
            }
            foreach (array_slice($parts, 1) as $parameter) {
                if (preg_match('/^q\s*=\s*0(\.0*)?$/', $parameter) === 1) {
                    return false;
                }
            }

            return true;
        }

        return false;
    }
}

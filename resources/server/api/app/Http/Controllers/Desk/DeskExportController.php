<?php

namespace App\Http\Controllers\Desk;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Desk\DeskExportRequest;
use App\Models\Gym;
use App\Services\Desk\CheckinList;
use App\Services\Desk\DeskCopy;
use App\Services\Desk\FaceTemplates;
use App\Services\Desk\JsonStream;
use Illuminate\Http\JsonResponse;
use Illuminate\Support\Carbon;
use Symfony\Component\HttpFoundation\StreamedResponse;

/**
 * What the front desks download to keep working without the server, each
 * whole or as the changes `since` a time (App\Services\Desk):
 * - GET /desk/data: the desk copy;
 * - GET /attendance/offline-roster: the check-in list;
 * - GET /attendance/faces: the face templates.
 *
 * The copy and the list are written out as they are read (a large gym's
 * copy is tens of megabytes): a failure part way through leaves the answer
 * cut short, which the desk cannot read and asks again for. The answers
 * hold members' personal data: they are never cached on the way.
 */
class DeskExportController
{
    public function data(DeskExportRequest $request, DeskCopy $copy): StreamedResponse
    {
        return self::stream($request, [$copy, 'export']);
    }

    public function roster(DeskExportRequest $request, CheckinList $list): StreamedResponse
    {
        return self::stream($request, [$list, 'export']);
    }

    public function faces(DeskExportRequest $request, FaceTemplates $faces): JsonResponse
    {
        return response()->json(['data' => $faces->export(GymAccess::gym($request), $request->since())])
            ->header('Cache-Control', 'no-store');
    }

    /**
     * The export written out as it is read; gzip-compressed on the way when
     * the client accepts it (a full copy is about eight times smaller so).
     *
     * @param  callable(Gym, ?Carbon, JsonStream): void  $export
     */
    private static function stream(DeskExportRequest $request, callable $export): StreamedResponse
    {
        $gym = GymAccess::gym($request);
        $since = $request->since();
        $gzip = self::acceptsGzip((string) $request->header('Accept-Encoding', ''));
        $headers = ['Content-Type' => 'application/json', 'Cache-Control' => 'no-store', 'Vary' => 'Accept-Encoding'];
        if ($gzip) {
            $headers['Content-Encoding'] = 'gzip';
        }

        return new StreamedResponse(static function () use ($gym, $since, $export, $gzip): void {
            $deflate = $gzip ? deflate_init(ZLIB_ENCODING_GZIP, ['level' => 6]) : null;
            $out = new JsonStream(static function (string $text) use ($deflate): void {
                echo $deflate !== null ? deflate_add($deflate, $text, ZLIB_NO_FLUSH) : $text;
            });
            $out->open()->key('data');
            $export($gym, $since, $out);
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
                if (preg_match('/^q\s*=\s*0(\.0*)?$/', $parameter)) {
                    return false;
                }
            }

            return true;
        }

        return false;
    }
}

<?php

namespace App\Http\Controllers\Desk;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Desk\DeskExportRequest;
use App\Models\Gym;
use App\Services\Desk\CheckinList;
use App\Services\Desk\DeskCopy;
use App\Services\Desk\FaceTemplates;
use App\Services\Desk\JsonStream;
use App\Services\Desk\StreamedExport;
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

    /** @param  callable(Gym, ?Carbon, JsonStream): void  $export */
    private static function stream(DeskExportRequest $request, callable $export): StreamedResponse
    {
        $gym = GymAccess::gym($request);
        $since = $request->since();

        return StreamedExport::response($request, static function (JsonStream $out) use ($gym, $since, $export): void {
            $export($gym, $since, $out);
        });
    }
}

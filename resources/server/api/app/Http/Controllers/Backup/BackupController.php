<?php

namespace App\Http\Controllers\Backup;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Gym\BackupRequest;
use App\Services\Backup\GymBackup;
use App\Services\Desk\JsonStream;
use App\Services\Desk\StreamedExport;
use Symfony\Component\HttpFoundation\StreamedResponse;

/**
 * GET /gyms/{g}/backup?since=ISO: the gym's records for the desktop's
 * backup folder ({data: ...}, App\Services\Backup\GymBackup), streamed
 * (App\Services\Desk\StreamedExport). An answer cut short part way cannot
 * be read: the desktop keeps its previous files and tries again later.
 */
class BackupController
{
    public function show(BackupRequest $request, GymBackup $backup): StreamedResponse
    {
        $gym = GymAccess::gym($request);
        $since = $request->since();

        return StreamedExport::response($request, static function (JsonStream $out) use ($gym, $since, $backup): void {
            $backup->export($gym, $since, $out);
        });
    }
}

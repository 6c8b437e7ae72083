<?php

namespace App\Http\Requests\Gym;

use App\Http\Requests\Desk\DeskExportRequest;

/**
 * The query of the folder backup: `since`, an ISO 8601 instant (absent or
 * empty: every payment, visit and single session), read as the desk
 * exports read theirs.
 */
class BackupRequest extends DeskExportRequest
{
}

<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\BadgeImportRequest;
use App\Services\Members\BadgeImport;
use Illuminate\Http\JsonResponse;

/** POST /members/badges: cards imported from a gate panel's software, {data: {saved, created, skipped}}. */
class BadgeImportController
{
    public function __invoke(BadgeImportRequest $request, BadgeImport $import): JsonResponse
    {
        return response()->json(['data' => $import->import(GymAccess::gym($request), $request->validated(), $request->user()?->getAuthIdentifier())]);
    }
}

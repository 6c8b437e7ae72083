<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\StockCountRequest;
use App\Services\Shop\StockCount;
use Illuminate\Http\JsonResponse;

/** POST shop/stock-count: sets the counted products' stock, {data: {changed}}. */
class StockCountController
{
    public function store(StockCountRequest $request, StockCount $count): JsonResponse
    {
        $id = $request->user()?->getAuthIdentifier();
        $changed = $count->record(GymAccess::gym($request), $request->validated(), $id === null ? null : (int) $id);

        return response()->json(['data' => ['changed' => $changed]]);
    }
}

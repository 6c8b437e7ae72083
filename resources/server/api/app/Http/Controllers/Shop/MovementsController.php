<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\ListMovementsRequest;
use App\Services\Shop\Movements;
use Illuminate\Http\JsonResponse;

/** GET shop/movements: the stock history, newest first, by reason or by product, paged. */
class MovementsController
{
    public function index(ListMovementsRequest $request, Movements $movements): JsonResponse
    {
        return response()->json($movements->page(GymAccess::gym($request), $request->validated()));
    }
}

<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\StoreOrderRequest;
use App\Services\Shop\OrderAnswer;
use App\Services\Shop\ShopSale;
use Illuminate\Http\JsonResponse;

/**
 * The desk's sales: POST /shop/orders records one (App\Services\Shop\ShopSale)
 * and answers the order, 201. Prices and discounts are the shop managers'.
 */
class OrdersController
{
    public function store(StoreOrderRequest $request, ShopSale $sale): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $order = $sale->sell($gym, $request->validated(), $request->user()?->getAuthIdentifier(), GymAccess::can($request, 'manage_shop'));

        return response()->json(['data' => OrderAnswer::of($order)], 201);
    }
}

<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\CancelOrderRequest;
use App\Http\Requests\Shop\CompleteOrderRequest;
use App\Http\Requests\Shop\ListOrdersRequest;
use App\Http\Requests\Shop\RefundOrderRequest;
use App\Http\Requests\Shop\StoreOrderRequest;
use App\Services\Shop\OrderAnswer;
use App\Services\Shop\OrderList;
use App\Services\Shop\OrderRefunds;
use App\Services\Shop\ShopSale;
use App\Support\Money;
use Illuminate\Http\JsonResponse;

/**
 * The shop's orders:
 * - GET shop/orders?status=&date=&number=&page=&per_page=: one status's
 *   orders, newest first, paged (App\Services\Shop\OrderList);
 * - POST shop/orders: a desk sale (App\Services\Shop\ShopSale), the order,
 *   201. Prices and discounts are the shop managers';
 * - POST shop/orders/{order}/cancel {reason}: cancels a pending order,
 *   {data: null};
 * - POST shop/orders/{order}/complete {amount_paid, payment_method}: hands
 *   over a pending app order against payment, the order;
 * - POST shop/orders/{order}/refund {items, restock, reason}: goods brought
 *   back on a sale (App\Services\Shop\OrderRefunds), {money_back,
 *   debt_canceled}.
 */
class OrdersController
{
    public function index(ListOrdersRequest $request, OrderList $list): JsonResponse
    {
        return response()->json($list->page(GymAccess::gym($request), $request->validated()));
    }

    public function store(StoreOrderRequest $request, ShopSale $sale): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $order = $sale->sell($gym, $request->validated(), $request->user()?->getAuthIdentifier(), GymAccess::can($request, 'manage_shop'));

        return response()->json(['data' => OrderAnswer::of($order)], 201);
    }

    public function cancel(CancelOrderRequest $request, ShopSale $sale): JsonResponse
    {
        $sale->cancel(GymAccess::gym($request), (string) $request->route('order'), $request->validated()['reason'] ?? null);

        return response()->json(['data' => null]);
    }

    public function complete(CompleteOrderRequest $request, ShopSale $sale): JsonResponse
    {
        $order = $sale->complete(GymAccess::gym($request), (string) $request->route('order'), $request->validated(), $request->user()?->getAuthIdentifier());

        return response()->json(['data' => OrderAnswer::of($order)]);
    }

    public function refund(RefundOrderRequest $request, OrderRefunds $refunds): JsonResponse
    {
        $done = $refunds->refund(GymAccess::gym($request), (string) $request->route('order'), $request->validated(), $request->user()?->getAuthIdentifier());

        return response()->json(['data' => ['money_back' => Money::value($done['money_back']), 'debt_canceled' => Money::value($done['debt_canceled'])]]);
    }
}

<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\StorePurchaseRequest;
use App\Services\Shop\Deliveries;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * Deliveries of goods:
 * - GET shop/purchases?page=&per_page=: newest first, paged.
 * - POST shop/purchases: records one, {data: delivery} (201).
 */
class PurchasesController
{
    public function __construct(private Deliveries $deliveries)
    {
    }

    public function index(Request $request): JsonResponse
    {
        $page = filter_var($request->query('page'), FILTER_VALIDATE_INT);
        $perPage = filter_var($request->query('per_page'), FILTER_VALIDATE_INT);

        return response()->json($this->deliveries->page(GymAccess::gym($request), $page === false ? null : $page, $perPage === false ? null : $perPage));
    }

    public function store(StorePurchaseRequest $request): JsonResponse
    {
        $id = $request->user()?->getAuthIdentifier();
        $purchase = $this->deliveries->record(GymAccess::gym($request), $request->validated(), $id === null ? null : (int) $id);

        return response()->json(['data' => $this->deliveries->answer($purchase)], 201);
    }
}

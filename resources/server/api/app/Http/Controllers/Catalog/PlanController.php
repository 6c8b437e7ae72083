<?php

namespace App\Http\Controllers\Catalog;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Catalog\PlanRequest;
use App\Services\Catalog\Plans;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The gym's membership plans:
 * - GET /plans: the shown plans; with all=1 the hidden ones too.
 * - POST /plans, PUT /plans/{plan}: {data: plan}.
 * - POST /plans/{plan}/toggle-status: shows or hides the plan, {data: plan}.
 * - DELETE /plans/{plan}: soft delete, {data: null}.
 */
class PlanController
{
    public function __construct(private Plans $plans)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->plans->list(GymAccess::gym($request), $request->boolean('all'))]);
    }

    public function store(PlanRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $plan = $this->plans->create($gym, $request->validated());

        return response()->json(['data' => $this->plans->toApi($gym, $plan)], 201);
    }

    public function update(PlanRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $plan = $this->plans->update($this->plans->find($gym, $request->route('plan')), $request->validated());

        return response()->json(['data' => $this->plans->toApi($gym, $plan)]);
    }

    public function toggle(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $plan = $this->plans->toggle($this->plans->find($gym, $request->route('plan')));

        return response()->json(['data' => $this->plans->toApi($gym, $plan)]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $this->plans->delete($this->plans->find(GymAccess::gym($request), $request->route('plan')));

        return response()->json(['data' => null]);
    }
}

<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\DropInTypeRequest;
use App\Services\Members\DropInTypes;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The kinds of single session the desk sells:
 * - GET /drop-in-types: the types that are not deleted, by name.
 * - POST /drop-in-types: 201 {data: type}; PUT /drop-in-types/{type}: {data: type}.
 * - DELETE /drop-in-types/{type}: soft delete, {data: null}.
 */
class DropInTypesController
{
    public function __construct(private DropInTypes $types)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->types->list(GymAccess::gym($request))]);
    }

    public function store(DropInTypeRequest $request): JsonResponse
    {
        $type = $this->types->create(GymAccess::gym($request), $request->validated());

        return response()->json(['data' => $this->types->toApi($type)], 201);
    }

    public function update(DropInTypeRequest $request, string $gym, string $type): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $updated = $this->types->update($gym, $this->types->find($gym, $type), $request->validated());

        return response()->json(['data' => $this->types->toApi($updated)]);
    }

    public function destroy(Request $request, string $gym, string $type): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $this->types->delete($this->types->find($gym, $type));

        return response()->json(['data' => null]);
    }
}

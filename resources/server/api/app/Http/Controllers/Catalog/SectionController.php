<?php

namespace App\Http\Controllers\Catalog;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Catalog\SectionRequest;
use App\Services\Catalog\Sections;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The gym's sections:
 * - GET /sections: {data: [section]}.
 * - POST /sections, PUT /sections/{section}: {data: section}.
 * - DELETE /sections/{section}: removes it for good, {data: null}.
 */
class SectionController
{
    public function __construct(private Sections $sections)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->sections->list(GymAccess::gym($request))]);
    }

    public function store(SectionRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $section = $this->sections->create($gym, $request->validated());

        return response()->json(['data' => $this->sections->toApi($gym, $section)], 201);
    }

    public function update(SectionRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $section = $this->sections->update($this->sections->find($gym, $request->route('section')), $request->validated());

        return response()->json(['data' => $this->sections->toApi($gym, $section)]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $this->sections->delete($this->sections->find(GymAccess::gym($request), $request->route('section')));

        return response()->json(['data' => null]);
    }
}

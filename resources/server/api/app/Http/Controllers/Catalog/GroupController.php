<?php

namespace App\Http\Controllers\Catalog;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Catalog\GroupRequest;
use App\Services\Catalog\Groups;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The gym's training groups:
 * - GET /groups: the active groups; with all=1 the inactive ones too.
 * - POST /groups, PUT /groups/{group} (a whole body, or `is_active` alone): {data: group}.
 * - DELETE /groups/{group}: soft delete, {data: null}.
 * - GET /groups/{group}/members: the members whose current membership is for the group.
 */
class GroupController
{
    public function __construct(private Groups $groups)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->groups->list(GymAccess::gym($request), $request->boolean('all'))]);
    }

    public function store(GroupRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $group = $this->groups->create($gym, $request->validated());

        return response()->json(['data' => $this->groups->toApi($gym, $group)], 201);
    }

    public function update(GroupRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $group = $this->groups->update($this->groups->find($gym, $request->route('group')), $request->validated());

        return response()->json(['data' => $this->groups->toApi($gym, $group)]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $this->groups->delete($this->groups->find(GymAccess::gym($request), $request->route('group')));

        return response()->json(['data' => null]);
    }

    public function members(Request $request): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json(['data' => $this->groups->members($gym, $this->groups->find($gym, $request->route('group')))]);
    }
}

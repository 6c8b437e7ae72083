<?php

namespace App\Http\Controllers\Admin;

use App\Http\Requests\Admin\AdminListRequest;
use App\Services\Admin\AdminUsers;
use Illuminate\Http\JsonResponse;

/**
 * GET /admin/users?search=&page=: {data: [user rows], meta}; POST
 * /admin/users/{id}/toggle-ban: {data: the user's row}.
 */
class AdminUsersController
{
    public function __construct(private AdminUsers $users)
    {
    }

    public function index(AdminListRequest $request): JsonResponse
    {
        return response()->json($this->users->page($request->validated()));
    }

    public function toggleBan(string $id): JsonResponse
    {
        return response()->json(['data' => $this->users->toggleBan((int) $id)]);
    }
}

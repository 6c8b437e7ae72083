<?php

namespace App\Http\Controllers\Admin;

use App\Http\Requests\Admin\AdminListRequest;
use App\Services\Admin\AdminGyms;
use Illuminate\Http\JsonResponse;

/**
 * GET /admin/gyms?search=&page=: {data: [gym rows], meta}; POST
 * /admin/gyms/{id}/toggle-verification: {data: the gym's row}.
 */
class AdminGymsController
{
    public function __construct(private AdminGyms $gyms)
    {
    }

    public function index(AdminListRequest $request): JsonResponse
    {
        return response()->json($this->gyms->page($request->validated()));
    }

    public function toggleVerification(string $id): JsonResponse
    {
        return response()->json(['data' => $this->gyms->toggleVerification((int) $id)]);
    }
}

<?php

namespace App\Http\Controllers\Staff;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Staff\AddStaffRequest;
use App\Http\Requests\Staff\ChangeStaffRoleRequest;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Services\Catalog\Staff;
use App\Services\Staff\StaffMembers;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The gym's staff: GET /staff lists the entries {id, role, user: {id, name,
 * phone, email, avatar}}; POST /staff adds one (201, the entry); PUT
 * /staff/{entry} changes its role (the entry); DELETE /staff/{entry}
 * removes it ({data: null}). The rules are StaffMembers'.
 */
class StaffController
{
    public function __construct(private Staff $staff, private StaffMembers $members)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->staff->list(GymAccess::gym($request))]);
    }

    public function store(AddStaffRequest $request): JsonResponse
    {
        $entry = $this->members->add(GymAccess::gym($request), GymAccess::staff($request), $request->user(), $request->validated());

        return response()->json(['data' => Staff::entry($entry)], 201);
    }

    public function update(ChangeStaffRoleRequest $request, string $gym, string $entry): JsonResponse
    {
        $entry = $this->members->changeRole(
            GymAccess::staff($request),
            $request->user(),
            self::find(GymAccess::gym($request), $entry),
            (string) $request->validated()['role']
        );

        return response()->json(['data' => Staff::entry($entry)]);
    }

    public function destroy(Request $request, string $gym, string $entry): JsonResponse
    {
        $this->members->remove(GymAccess::staff($request), $request->user(), self::find(GymAccess::gym($request), $entry));

        return response()->json(['data' => null]);
    }

    private static function find(Gym $gym, string $id): GymStaff
    {
        $entry = ctype_digit($id) ? GymStaff::query()->where('gym_id', $gym->id)->whereKey((int) $id)->with('user')->first() : null;
        if ($entry === null || $entry->user === null) {
            throw new ApiException(404, 'not_found', __('staff.not_found'));
        }

        return $entry;
    }
}

<?php

namespace App\Http\Controllers\Members;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\CreateMemberRequest;
use App\Http\Requests\Members\ListMembersRequest;
use App\Models\Gym;
use App\Models\Member;
use App\Services\Members\MemberBin;
use App\Services\Members\MemberList;
use App\Services\Members\MemberRegistration;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** The members list, registering a member, and moving one to the bin. */
class MembersController
{
    public function index(ListMembersRequest $request, MemberList $list): JsonResponse
    {
        return response()->json($list->page(GymAccess::gym($request), $request->filters()));
    }

    public function store(CreateMemberRequest $request, MemberRegistration $registration, MemberList $list): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $body = $request->validated();
        $at = MemberRegistration::instantOf($body['at'] ?? null, $request->header('X-Desk-Replay') === '1');
        $member = $registration->register($gym, $body, $request->user()?->getAuthIdentifier(), $at)['member'];

        return response()->json(['data' => $list->row($gym, $member) + ['card_code' => $member->card_code]], 201);
    }

    public function destroy(Request $request, string $gym, string $member, MemberBin $bin): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $member = $bin->moveToBin($gym, self::find($gym, $member));

        return response()->json(['data' => [
            'id' => $member->id,
            'deleted_at' => $member->deleted_at->toIso8601ZuluString(),
            'purge_at' => $member->purge_at->toIso8601ZuluString(),
        ]]);
    }

    /** A member of the gym outside the bin, else 404. */
    public static function find(Gym $gym, string $id): Member
    {
        return Member::query()->listed($gym)->whereKey($id)->first()
            ?? throw new ApiException(404, 'not_found', __('members.errors.member_not_found'));
    }
}

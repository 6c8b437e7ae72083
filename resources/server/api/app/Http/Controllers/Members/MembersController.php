<?php

namespace App\Http\Controllers\Members;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\CreateMemberRequest;
use App\Http\Requests\Members\ListMembersRequest;
use App\Http\Requests\Members\ReplayRequest;
use App\Http\Requests\Members\UpdateMemberRequest;
use App\Models\Gym;
use App\Models\Member;
use App\Services\Members\Answers;
use App\Services\Members\DeskReplay;
use App\Services\Members\MemberBin;
use App\Services\Members\MemberDetail;
use App\Services\Members\MemberList;
use App\Services\Members\MemberPhoto;
use App\Services\Members\MemberRegistration;
use App\Services\Support\Images;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** The members list, one member's page, registering a member, editing one (with a photo), and moving one to the bin. */
class MembersController
{
    public function index(ListMembersRequest $request, MemberList $list): JsonResponse
    {
        return response()->json($list->page(GymAccess::gym($request), $request->filters()));
    }

    public function store(CreateMemberRequest $request, MemberRegistration $registration, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $body = $request->validated();
        $at = DeskReplay::instant($request, $gym, $body['at'] ?? null);
        $member = $registration->register($gym, $body, $request->user()?->getAuthIdentifier(), $at)['member'];

        return response()->json(['data' => $answers->member($gym, $member->id)], 201);
    }

    public function show(Request $request, string $gym, string $member, MemberDetail $detail): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json(['data' => $detail->detail($gym, self::find($gym, $member)->id)]);
    }

    public function update(UpdateMemberRequest $request, string $gym, string $member, MemberPhoto $update, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        DeskReplay::instant($request, $gym, $request->input('at'));
        $member = self::find($gym, $member);
        $photo = Images::optionalUpload($request, 'photo');
        $member = $update->update($gym, $member, $request->validated(), $photo);

        return response()->json(['data' => $answers->member($gym, $member->id)]);
    }

    public function destroy(ReplayRequest $request, string $gym, string $member, MemberBin $bin): JsonResponse
    {
        $gym = GymAccess::gym($request);
        DeskReplay::instant($request, $gym, $request->input('at'));
        $bin->moveToBin($gym, self::find($gym, $member));

        return response()->json(['data' => null]);
    }


    /** A member of the gym outside the bin, else 404. */
    public static function find(Gym $gym, string $id): Member
    {
        return Member::query()->listed($gym)->whereKey($id)->first()
            ?? throw new ApiException(404, 'not_found', __('members.errors.member_not_found'));
    }
}

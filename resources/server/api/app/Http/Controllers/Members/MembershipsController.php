<?php

namespace App\Http\Controllers\Members;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\CancelMembershipRequest;
use App\Http\Requests\Members\EditMembershipRequest;
use App\Http\Requests\Members\SellMembershipRequest;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Services\Members\Answers;
use App\Services\Members\DeskReplay;
use App\Services\Members\MembershipCancel;
use App\Services\Members\MembershipEdit;
use App\Services\Members\MembershipSale;
use Illuminate\Http\JsonResponse;

/** A member's memberships: selling one, changing its terms, canceling it. */
class MembershipsController
{
    public function store(SellMembershipRequest $request, string $gym, string $member, MembershipSale $sale, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $member = MembersController::find($gym, $member);
        $made = $sale->sell($gym, $member, $request->validated(), $request->user()?->getAuthIdentifier(), $at);

        return response()->json(['data' => $answers->membership($gym, $made['membership']->id)]);
    }

    public function update(EditMembershipRequest $request, string $gym, string $member, string $membership, MembershipEdit $edit, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $member = MembersController::find($gym, $member);
        $edited = $edit->edit($gym, $member, self::find($gym, $member, $membership), $request->validated(), $request->user()?->getAuthIdentifier(), $at);

        return response()->json(['data' => $answers->membership($gym, $edited->id)]);
    }

    public function cancel(CancelMembershipRequest $request, string $gym, string $member, string $membership, MembershipCancel $cancel, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $member = MembersController::find($gym, $member);
        $body = $request->validated();
        $canceled = $cancel->cancel($gym, $member, self::find($gym, $member, $membership), (bool) ($body['refund'] ?? false), $body['reason'] ?? null, $at);

        return response()->json(['data' => $answers->membership($gym, $canceled->id)]);
    }

    /** The member's membership, else 404. */
    private static function find(Gym $gym, Member $member, string $id): Membership
    {
        return Membership::query()->where('gym_id', $gym->id)->where('gym_member_id', $member->id)->whereKey($id)->first()
            ?? throw new ApiException(404, 'not_found', __('members.errors.membership_not_found'));
    }
}

<?php

namespace App\Http\Controllers\Members;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\CancelMembershipRequest;
use App\Models\Membership;
use App\Services\Members\MembershipCancel;
use App\Services\Members\MembershipSummary;
use Illuminate\Http\JsonResponse;

/** A member's memberships. */
class MembershipsController
{
    public function cancel(CancelMembershipRequest $request, string $gym, string $member, string $membership, MembershipCancel $cancel): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $member = MembersController::find($gym, $member);
        $found = Membership::query()->where('gym_id', $gym->id)->where('gym_member_id', $member->id)->whereKey($membership)->first()
            ?? throw new ApiException(404, 'not_found', __('members.errors.membership_not_found'));

        $body = $request->validated();
        $canceled = $cancel->cancel($gym, $member, $found, (bool) ($body['refund'] ?? false), $body['reason'] ?? null);

        return response()->json(['data' => MembershipSummary::of($canceled, $gym->today())]);
    }
}

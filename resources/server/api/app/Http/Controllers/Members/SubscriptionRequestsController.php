<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\ListSubscriptionRequestsRequest;
use App\Http\Requests\Members\RejectSubscriptionRequestRequest;
use App\Http\Requests\Members\SellMembershipRequest;
use App\Services\Members\DeskReplay;
use App\Services\Members\SubscriptionRequests;
use Illuminate\Http\JsonResponse;

/** The requests members sent from the app: the list, approving one (with the membership sold), rejecting one. */
class SubscriptionRequestsController
{
    public function index(ListSubscriptionRequestsRequest $request, SubscriptionRequests $requests): JsonResponse
    {
        return response()->json($requests->page(GymAccess::gym($request), $request->validated()));
    }

    /** The body is the one of selling a membership to a member. */
    public function approve(SellMembershipRequest $request, string $gym, string $subscriptionRequest, SubscriptionRequests $requests): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $terms = $request->validated();
        unset($terms['at']);
        $row = $requests->approve($gym, $requests->find($gym, $subscriptionRequest), $terms, $request->user()?->getAuthIdentifier(), $at);

        return response()->json(['data' => $row]);
    }

    public function reject(RejectSubscriptionRequestRequest $request, string $gym, string $subscriptionRequest, SubscriptionRequests $requests): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $row = $requests->reject($gym, $requests->find($gym, $subscriptionRequest), $request->validated()['reason'] ?? null, $request->user()?->getAuthIdentifier());

        return response()->json(['data' => $row]);
    }
}

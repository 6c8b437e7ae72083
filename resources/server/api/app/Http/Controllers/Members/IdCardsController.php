<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Services\Members\IdCards;
use App\Services\Members\SubscriptionRequests;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/** The ID card a member's app account sent: from the member's page, or from one of their requests. */
class IdCardsController
{
    public function member(Request $request, string $gym, string $member, IdCards $cards): Response
    {
        $member = MembersController::find(GymAccess::gym($request), $member);

        return $cards->ofUser($member->user_id);
    }

    public function request(Request $request, string $gym, string $subscriptionRequest, IdCards $cards, SubscriptionRequests $requests): Response
    {
        return $cards->ofUser($requests->find(GymAccess::gym($request), $subscriptionRequest)->user_id);
    }
}

<?php

namespace App\Http\Controllers\Members;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Members\AddDebtRequest;
use App\Http\Requests\Members\PayDebtRequest;
use App\Http\Requests\Members\ReplayRequest;
use App\Services\Members\DeskReplay;
use App\Services\Members\MemberDebts;
use App\Services\Members\Answers;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/** What a member owes: the list, adding a debt, paying, removing one. Each answers the member's debts. */
class DebtsController
{
    public function index(Request $request, string $gym, string $member, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);

        return response()->json(['data' => $answers->debts($gym, MembersController::find($gym, $member)->id)]);
    }

    public function store(AddDebtRequest $request, string $gym, string $member, MemberDebts $debts, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $member = MembersController::find($gym, $member);
        $debts->add($gym, $member, $request->validated(), $request->user()?->getAuthIdentifier(), $at);

        return response()->json(['data' => $answers->debts($gym, $member->id)]);
    }

    public function pay(PayDebtRequest $request, string $gym, string $member, MemberDebts $debts, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $at = DeskReplay::instant($request, $gym, $request->input('at'));
        $member = MembersController::find($gym, $member);
        $debts->pay($gym, $member, $request->validated(), $request->user()?->getAuthIdentifier(), $at);

        return response()->json(['data' => $answers->debts($gym, $member->id)]);
    }

    public function destroy(ReplayRequest $request, string $gym, string $member, string $debt, MemberDebts $debts, Answers $answers): JsonResponse
    {
        $gym = GymAccess::gym($request);
        DeskReplay::instant($request, $gym, $request->input('at'));
        $member = MembersController::find($gym, $member);
        $debts->remove($gym, $member, $debt);

        return response()->json(['data' => $answers->debts($gym, $member->id)]);
    }
}

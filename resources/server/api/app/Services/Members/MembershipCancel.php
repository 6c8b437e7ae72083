<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\Debt;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Cancels a member's active membership ("membership_not_active" for any
 * other), with an optional reason. With `refund`, the money goes back:
 * every succeeded payment of the membership is marked refunded (out of the
 * revenue, with the reason, else "Membership canceled"), and each unsettled
 * debt of the member for this membership is settled at what was paid on it
 * when something was, else removed. The desk's offline cancel does the same.
 */
final class MembershipCancel
{
    public function cancel(Gym $gym, Member $member, Membership $membership, bool $refund, ?string $reason, ?DateTimeInterface $at = null): Membership
    {
        if ($membership->status !== Membership::ACTIVE) {
            throw new ApiException(422, 'membership_not_active', __('members.errors.membership_not_active'));
        }
        $now = Carbon::instance($at ?? Carbon::now());

        return DB::transaction(static function () use ($gym, $member, $membership, $refund, $reason, $now): Membership {
            $membership->forceFill(['status' => Membership::CANCELED, 'canceled_at' => $now, 'cancellation_reason' => $reason])->save();
            if (! $refund) {
                return $membership;
            }

            Payment::query()->where('gym_id', $gym->id)->where('membership_id', $membership->id)->where('status', Payment::SUCCEEDED)
                ->update(['status' => Payment::REFUNDED, 'refunded_at' => $now, 'refund_reason' => $reason ?? 'Membership canceled', 'updated_at' => Carbon::now()]);

            $debts = Debt::query()->where('gym_id', $gym->id)->where('gym_member_id', $member->id)
                ->where('membership_id', $membership->id)->whereNull('settled_at')->get();
            foreach ($debts as $debt) {
                if ($debt->paid_amount > 0) {
                    $debt->forceFill(['amount' => $debt->paid_amount, 'remaining' => 0, 'settled_at' => $now])->save();
                } else {
                    $debt->delete();
                }
            }

            return $membership;
        });
    }
}

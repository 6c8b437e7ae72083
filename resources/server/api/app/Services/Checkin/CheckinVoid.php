<?php

namespace App\Services\Checkin;

use App\Exceptions\ApiException;
use App\Models\Gym;
use Illuminate\Database\Eloquent\ModelNotFoundException;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Voids one of the gym's visits: it stops counting (in the day's figures,
 * the member's visit count and last visit, and the session it took from a
 * membership of so many sessions is given back) but stays listed, marked
 * with who voided it, when and why. A void is final: a voided visit cannot be
 * voided again, nor brought back. The row's updated_at moves, so the desks'
 * next copy of the visits carries the void.
 */
final class CheckinVoid
{
    /**
     * @throws ModelNotFoundException no such visit in the gym
     * @throws ApiException 409 already_voided
     */
    public function void(Gym $gym, string $checkinId, ?int $by, ?string $reason): void
    {
        $id = strtolower($checkinId);
        DB::transaction(static function () use ($gym, $id, $by, $reason): void {
            $now = Carbon::now();
            // Only a visit still counted is voided: of two voids at once, one wins.
            $voided = DB::table('checkins')->where('gym_id', $gym->id)->where('id', $id)->whereNull('voided_at')
                ->update(['voided_at' => $now, 'voided_by' => $by, 'void_reason' => $reason, 'updated_at' => $now]);
            if ($voided === 0) {
                if (DB::table('checkins')->where('gym_id', $gym->id)->where('id', $id)->exists()) {
                    throw new ApiException(409, 'already_voided', __('attendance.already_voided'));
                }

                throw (new ModelNotFoundException())->setModel('checkin', [$id]);
            }

            $visit = DB::table('checkins')->where('gym_id', $gym->id)->where('id', $id)->first(['gym_member_id', 'membership_id']);
            $memberId = $visit->gym_member_id;
            if ($visit->membership_id !== null) {
                DB::table('memberships')->where('gym_id', $gym->id)->where('id', $visit->membership_id)
                    ->whereNotNull('sessions_total')->where('sessions_used', '>', 0)
                    ->update(['sessions_used' => DB::raw('sessions_used - 1'), 'updated_at' => $now]);
            }
            $visits = DB::table('checkins')->where('gym_id', $gym->id)->where('gym_member_id', $memberId)->whereNull('voided_at');
            DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $memberId)->update([
                'checkins_count' => (clone $visits)->count(),
                'last_checkin_at' => $visits->max('occurred_at'),
                'updated_at' => $now,
            ]);
        });
    }
}

<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Membership;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Marks "expired" the active memberships whose last day is behind the
 * gym's today (in the gym's time zone), gym by gym. It only tidies the
 * status column for the pages and reports that read it: whether a
 * membership lets the member in is always worked out from its dates
 * (App\Models\Membership::activeOn), so the members list answers the same
 * whether or not this has run.
 */
final class MembershipExpiry
{
    /** @return int the memberships marked, in every gym */
    public function expireAll(): int
    {
        $count = 0;
        Gym::query()->select(['id', 'timezone'])->orderBy('id')->chunkById(200, function ($gyms) use (&$count): void {
            foreach ($gyms as $gym) {
                $count += $this->expire($gym);
            }
        });

        return $count;
    }

    /** @return int the gym's memberships marked */
    public function expire(Gym $gym): int
    {
        return DB::table('memberships')
            ->where('gym_id', $gym->id)
            ->where('status', Membership::ACTIVE)
            ->where('end_date', '<', $gym->today())
            ->update(['status' => Membership::EXPIRED, 'updated_at' => Carbon::now()]);
    }
}

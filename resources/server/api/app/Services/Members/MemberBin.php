<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Member;
use App\Services\Desk\Removals;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;

/**
 * The members' bin. A deleted member waits there gym.bin_days days
 * (purge_at), out of every list, then is deleted for good by the hourly
 * `members:purge-bin` command, or earlier from the bin page.
 *
 * - Moving to the bin frees the member's card number and fingerprint ID, so
 *   that another member can have them, and removes their saved face; a
 *   restored member does not get them back (the bin page says the card and
 *   the face have to be added again). Member number, card code and
 *   check-in code stay, so a restore never collides.
 * - Deleting for good removes the member with their memberships, debts and
 *   check-ins, and their photo file. Their payments stay in the revenue,
 *   no longer linked to the member or the membership.
 */
final class MemberBin
{
    public function moveToBin(Gym $gym, Member $member): Member
    {
        $now = Carbon::now();

        return DB::transaction(static function () use ($gym, $member, $now): Member {
            $member->forceFill([
                'deleted_at' => $now,
                'purge_at' => $now->copy()->addDays(max(0, (int) ($gym->bin_days ?? 7))),
                'badge_number' => null,
                'device_pin' => null,
            ])->save();
            app(MemberFaces::class)->remove($gym, $member);

            return $member;
        });
    }

    /** @return list<array<string, mixed>> the bin's members, most recently deleted first */
    public function list(Gym $gym): array
    {
        return Member::query()->binned($gym)->orderByDesc('deleted_at')->orderBy('member_number')->get()
            ->map(static fn (Member $m): array => [
                'id' => $m->id,
                'full_name' => $m->full_name,
                'member_number' => $m->member_number,
                'photo' => $m->photoUrl(),
                'phone' => $m->phone,
                'deleted_at' => $m->deleted_at?->toIso8601ZuluString(),
                'purge_at' => $m->purge_at?->toIso8601ZuluString(),
            ])->all();
    }

    /**
     * @param  list<string>  $ids
     * @return list<string> the ids restored (those in this gym's bin)
     */
    public function restore(Gym $gym, array $ids): array
    {
        $restored = Member::query()->binned($gym)->whereIn('id', $ids)->pluck('id')->all();
        if ($restored !== []) {
            Member::query()->binned($gym)->whereIn('id', $restored)->update(['deleted_at' => null, 'purge_at' => null, 'updated_at' => Carbon::now()]);
        }

        return $restored;
    }

    /**
     * Deletes for good the gym's binned members among the ids (all of the
     * bin when null).
     *
     * @param  list<string>|null  $ids
     */
    public function delete(Gym $gym, ?array $ids = null): int
    {
        $query = Member::query()->binned($gym);
        if ($ids !== null) {
            $query->whereIn('id', $ids);
        }

        return $this->deleteForGood($gym, $query->get(['id', 'photo'])->all());
    }

    /** Deletes for good, in every gym, the binned members whose time is up. */
    public function purge(): int
    {
        $count = 0;
        $due = Member::query()->whereNotNull('deleted_at')->where('purge_at', '<=', Carbon::now())
            ->orderBy('gym_id')->get(['id', 'gym_id', 'photo'])->groupBy('gym_id');
        foreach ($due as $gymId => $members) {
            $gym = Gym::query()->find($gymId);
            if ($gym !== null) {
                $count += $this->deleteForGood($gym, $members->all());
            }
        }

        return $count;
    }

    /** @param list<Member> $members */
    private function deleteForGood(Gym $gym, array $members): int
    {
        $deleted = 0;
        foreach (array_chunk($members, 500) as $chunk) {
            $ids = array_map(static fn (Member $m) => $m->id, $chunk);
            $deleted += DB::transaction(static function () use ($gym, &$ids): int {
                // Only members still in the bin: one restored since the list was read keeps everything.
                $ids = DB::table('gym_members')->where('gym_id', $gym->id)->whereIn('id', $ids)->whereNotNull('deleted_at')->pluck('id')->all();
                if ($ids === []) {
                    return 0;
                }
                $memberships = DB::table('memberships')->where('gym_id', $gym->id)->whereIn('gym_member_id', $ids)->pluck('id')->all();
                // What they paid stays in the revenue (changed: the desks' copies take the new links).
                $now = Carbon::now();
                DB::table('payments')->where('gym_id', $gym->id)->whereIn('gym_member_id', $ids)->update(['gym_member_id' => null, 'membership_id' => null, 'updated_at' => $now]);
                foreach (array_chunk($memberships, 500) as $some) {
                    DB::table('payments')->where('gym_id', $gym->id)->whereIn('membership_id', $some)->update(['membership_id' => null, 'updated_at' => $now]);
                }
                DB::table('checkins')->where('gym_id', $gym->id)->whereIn('gym_member_id', $ids)->delete();
                DB::table('debts')->where('gym_id', $gym->id)->whereIn('gym_member_id', $ids)->delete();
                DB::table('memberships')->where('gym_id', $gym->id)->whereIn('gym_member_id', $ids)->delete();

                // The desks learn which members are gone (their memberships go with them).
                app(Removals::class)->record($gym, Removals::MEMBERS, $ids);

                return DB::table('gym_members')->where('gym_id', $gym->id)->whereIn('id', $ids)->delete();
            });
            foreach ($chunk as $member) {
                if ($member->photo !== null && in_array($member->id, $ids, true)) {
                    Storage::disk('public')->delete($member->photo);
                }
            }
        }

        return $deleted;
    }
}

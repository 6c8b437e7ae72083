<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\Gym;
use App\Models\Membership;
use App\Support\GymClock;
use Illuminate\Support\Facades\DB;

/**
 * Frees the terminals' memory of people who left: in every gym whose
 * device_removal_days is above 0, a member on a terminal whose memberships
 * (canceled ones aside) all ended more than that many days ago is removed
 * from it (a delete_user command; the member keeps their id, so adding
 * them again later gives them the same one). Members who never had a
 * membership are left alone.
 */
final class LapsedRemovals
{
    public function __construct(private DeviceCommands $commands)
    {
    }

    /** @return int the removals queued */
    public function run(): int
    {
        $queued = 0;
        foreach (Gym::query()->where('device_removal_days', '>', 0)->orderBy('id')->cursor() as $gym) {
            $queued += $this->gym($gym);
        }

        return $queued;
    }

    public function gym(Gym $gym): int
    {
        $cutoff = GymClock::addDays(GymClock::today($gym), -(int) $gym->device_removal_days);
        $lapsed = DB::table('memberships')->where('gym_id', $gym->id)->where('status', '<>', Membership::CANCELED)
            ->groupBy('gym_member_id')->havingRaw('max(end_date) < ?', [$cutoff])->select('gym_member_id');
        $pins = DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')->whereNotNull('device_pin')
            ->whereIn('id', $lapsed)->pluck('device_pin')->all();
        if ($pins === []) {
            return 0;
        }
        $queued = 0;
        foreach (Device::query()->where('gym_id', $gym->id)->orderBy('name')->get() as $device) {
            $held = DB::table('device_users')->where('gym_id', $gym->id)->where('device_id', $device->id)->whereIn('pin', $pins)->pluck('pin');
            foreach ($held as $pin) {
                if (! $this->commands->isOpen($device, 'delete_user', $pin)) {
                    $this->commands->deleteUser($device, $pin);
                    $queued++;
                }
            }
        }

        return $queued;
    }
}

<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\DeviceAlert;
use App\Models\Gym;
use App\Services\Desk\CheckinWeek;
use App\Services\Desk\DeskRows;
use App\Support\GymClock;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The scans of a gym's day that a terminal accepted but that were not
 * counted as visits (refused, or an id no member has), for the attendance
 * day: {id, scanned_at, member {id, full_name, photo}|null,
 * device_user_name, pin, result, message, device {name}}, newest first.
 * A known terminal that speaks from a new address is one too: a refusal
 * without a person (empty pin) that names both addresses, since anyone
 * who knows a serial number can speak for that terminal.
 */
final class DeviceAlerts
{
    public function newAddress(Device $device, string $before, string $now): void
    {
        DeviceAlert::query()->create([
            'gym_id' => $device->gym_id,
            'device_id' => $device->id,
            'gym_member_id' => null,
            'pin' => '',
            'device_user_name' => null,
            'result' => 'denied',
            'message' => mb_substr(__('devices.new_address', ['address' => $now, 'before' => $before]), 0, 255),
            'scanned_at' => Carbon::now(),
        ]);
    }

    /** @return list<array<string, mixed>> */
    public function forDay(Gym $gym, string $date): array
    {
        $from = CheckinWeek::midnight($gym, $date);
        $to = CheckinWeek::midnight($gym, GymClock::addDays($date, 1));
        $rows = DB::table('device_alerts as a')->where('a.gym_id', $gym->id)
            ->where('a.scanned_at', '>=', $from)->where('a.scanned_at', '<', $to)
            ->join('devices as d', 'd.id', '=', 'a.device_id')
            ->leftJoin('gym_members as m', 'm.id', '=', 'a.gym_member_id')
            ->orderByDesc('a.scanned_at')
            ->get(['a.id', 'a.scanned_at', 'a.pin', 'a.device_user_name', 'a.result', 'a.message', 'd.name as device_name',
                'm.id as member_id', 'm.full_name', 'm.photo']);

        $files = new DeskRows($gym);

        return $rows->map(static fn (object $a): array => [
            'id' => $a->id,
            'scanned_at' => DeskRows::instant($a->scanned_at),
            'member' => $a->member_id !== null ? ['id' => $a->member_id, 'full_name' => $a->full_name, 'photo' => $files->file($a->photo)] : null,
            'device_user_name' => $a->device_user_name,
            'pin' => $a->pin,
            'result' => $a->result,
            'message' => $a->message,
            'device' => ['name' => $a->device_name],
        ])->all();
    }
}

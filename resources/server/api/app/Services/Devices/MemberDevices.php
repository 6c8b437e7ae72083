<?php

namespace App\Services\Devices;

use App\Exceptions\ApiException;
use App\Models\Device;
use App\Models\DeviceCommand;
use App\Models\DeviceUser;
use App\Models\Gym;
use App\Models\Member;
use Illuminate\Support\Facades\DB;

/**
 * A member on the gym's terminals. The member's id on the terminals is
 * gym_members.device_pin; a member without one is given a free number
 * (one above every numeric id the gym's members and terminals use) when
 * they are first added or enrolled.
 *
 * The status: {pin, devices: [{id, name, is_online, on_device,
 * fingerprints, has_face, commands (the member's, newest first)}]}.
 */
final class MemberDevices
{
    private const COMMANDS_SHOWN = 10;

    public function __construct(private DeviceCommands $commands, private Devices $devices)
    {
    }

    public function member(Gym $gym, string $id): Member
    {
        $member = Member::query()->where('gym_id', $gym->id)->whereNull('deleted_at')->where('id', strtolower($id))->first();
        if ($member === null) {
            throw new ApiException(404, 'not_found', __('devices.member_not_found'));
        }

        return $member;
    }

    public function status(Gym $gym, Member $member): array
    {
        DeviceCommands::expireUnanswered($gym->id);
        $pin = $member->device_pin;
        $devices = $this->devices->all($gym);
        $users = $pin === null ? collect() : DeviceUser::query()->where('gym_id', $gym->id)->where('pin', $pin)->get()->keyBy('device_id');
        $commands = $pin === null ? collect() : DeviceCommand::query()->where('gym_id', $gym->id)->where('pin', $pin)
            ->orderByDesc('id')->limit(self::COMMANDS_SHOWN * max(1, count($devices)))->get()->groupBy('device_id');

        return [
            'pin' => $pin,
            'devices' => array_map(static function (Device $d) use ($users, $commands): array {
                $user = $users[$d->id] ?? null;

                return [
                    'id' => $d->id,
                    'name' => $d->name,
                    'is_online' => $d->isOnline(),
                    'on_device' => $user !== null,
                    'fingerprints' => $user !== null ? $user->fingerprints : 0,
                    'has_face' => $user !== null && $user->has_face,
                    'commands' => DeviceCommands::listApi(($commands[$d->id] ?? collect())->take(self::COMMANDS_SHOWN)),
                ];
            }, $devices),
        ];
    }

    /** Queues the member onto every terminal of the gym that does not hold them. */
    public function add(Gym $gym, Member $member, ?int $by): void
    {
        DB::transaction(function () use ($gym, $member, $by): void {
            $devices = $this->someDevices($gym);
            $pin = $this->pinOf($gym, $member);
            foreach ($devices as $device) {
                $this->ensureOn($device, $member, $pin, $by);
            }
        });
    }

    /** Queues the member's removal from every terminal of the gym; the member keeps their id. */
    public function remove(Gym $gym, Member $member, ?int $by): void
    {
        $pin = $member->device_pin;
        if ($pin === null) {
            return;
        }
        DB::transaction(function () use ($gym, $pin, $by): void {
            foreach ($this->devices->all($gym) as $device) {
                if (! $this->commands->isOpen($device, 'delete_user', $pin)) {
                    $this->commands->deleteUser($device, $pin, $by);
                }
            }
        });
    }

    /** Makes the person a terminal holds under the id this member (their scans count as the member's visits). */
    public function link(Gym $gym, Member $member, string $pin): void
    {
        DB::transaction(function () use ($gym, $member, $pin): void {
            if (! DeviceUser::query()->where('gym_id', $gym->id)->where('pin', $pin)->exists()) {
                throw self::fieldError('pin', __('devices.pin_not_on_device'));
            }
            $other = Member::query()->where('gym_id', $gym->id)->where('device_pin', $pin)->where('id', '<>', $member->id)->exists();
            if ($other) {
                throw self::fieldError('pin', __('devices.pin_taken'));
            }
            $member->forceFill(['device_pin' => $pin])->save();
        });
    }

    /** Queues an enrolment of one more finger of the member on the terminal (adding the member first when needed). */
    public function enroll(Gym $gym, Member $member, string $deviceId, ?int $by): void
    {
        DB::transaction(function () use ($gym, $member, $deviceId, $by): void {
            $device = Device::query()->where('gym_id', $gym->id)->where('id', strtolower($deviceId))->first();
            if ($device === null) {
                throw self::fieldError('device_id', __('devices.not_found'));
            }
            $pin = $this->pinOf($gym, $member);
            $this->ensureOn($device, $member, $pin, $by);
            $held = DeviceUser::query()->where('gym_id', $gym->id)->where('device_id', $device->id)->where('pin', $pin)->first();
            $used = array_map('intval', array_keys($held?->templates ?? []));
            $finger = 0;
            for ($f = 0; $f <= 9; $f++) {
                if (! in_array($f, $used, true)) {
                    $finger = $f;
                    break;
                }
            }
            $this->commands->enroll($device, $pin, $finger, $by);
        });
    }

    /** @return list<Device> the gym's terminals; none is an error */
    private function someDevices(Gym $gym): array
    {
        $devices = $this->devices->all($gym);
        if ($devices === []) {
            throw new ApiException(422, 'no_devices', __('devices.no_devices'));
        }

        return $devices;
    }

    private function ensureOn(Device $device, Member $member, string $pin, ?int $by): void
    {
        $held = DeviceUser::query()->where('gym_id', $device->gym_id)->where('device_id', $device->id)->where('pin', $pin)->exists();
        if (! $held && ! $this->commands->isOpen($device, 'add_user', $pin)) {
            $this->commands->addUser($device, $pin, $member->full_name, $by);
        }
    }

    /** The member's id on the terminals, given now when they have none. */
    private function pinOf(Gym $gym, Member $member): string
    {
        $member = Member::query()->where('gym_id', $gym->id)->where('id', $member->id)->lockForUpdate()->first() ?? $member;
        if ($member->device_pin !== null && $member->device_pin !== '') {
            return $member->device_pin;
        }
        $highest = 0;
        $pins = DB::table('gym_members')->where('gym_id', $gym->id)->whereNotNull('device_pin')->pluck('device_pin')
            ->merge(DB::table('device_users')->where('gym_id', $gym->id)->pluck('pin'));
        foreach ($pins as $pin) {
            if (ctype_digit((string) $pin) && strlen((string) $pin) <= 9) {
                $highest = max($highest, (int) $pin);
            }
        }
        $pin = (string) ($highest + 1);
        $member->forceFill(['device_pin' => $pin])->save();

        return $pin;
    }

    private static function fieldError(string $field, string $message): ApiException
    {
        return new ApiException(422, 'validation_failed', __('messages.validation_failed'), [$field => [$message]]);
    }
}

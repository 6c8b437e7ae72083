<?php

namespace App\Services\Devices;

use App\Exceptions\ApiException;
use App\Models\Device;
use App\Models\DeviceCommand;
use App\Models\Gym;
use Illuminate\Database\QueryException;
use Illuminate\Support\Facades\DB;

/**
 * A gym's fingerprint terminals as staff manage them: adding one by its
 * serial number (upper-cased; a serial another gym, or this one, already
 * added is a field error, since terminals are told apart by it alone),
 * naming it, its door (a section of the gym or the main entrance) and way,
 * removing it, and the figures the pages show.
 */
final class Devices
{
    public function __construct(private DeviceCommands $commands, private FingerprintCopies $copies)
    {
    }

    public function find(Gym $gym, string $id): Device
    {
        $device = Device::query()->where('gym_id', $gym->id)->where('id', strtolower($id))->first();
        if ($device === null) {
            throw new ApiException(404, 'not_found', __('devices.not_found'));
        }

        return $device;
    }

    /** @return list<Device> */
    public function all(Gym $gym): array
    {
        return Device::query()->where('gym_id', $gym->id)->orderBy('name')->orderBy('serial_number')->get()->all();
    }

    /** @param array{name: string, serial_number: string} $body */
    public function create(Gym $gym, array $body, ?int $by): Device
    {
        return DB::transaction(function () use ($gym, $body, $by): Device {
            $serial = strtoupper(trim($body['serial_number']));
            $taken = static fn (): ApiException => new ApiException(422, 'validation_failed', __('messages.validation_failed'), ['serial_number' => [__('devices.serial_taken')]]);
            if (Device::query()->where('serial_number', $serial)->exists()) {
                throw $taken();
            }
            try {
                $device = Device::query()->create(['gym_id' => $gym->id, 'name' => trim($body['name']), 'serial_number' => $serial, 'direction' => 'in']);
            } catch (QueryException $e) {
                // A constraint violation here is the serial, added at the same moment by another request.
                if (str_starts_with((string) $e->getCode(), '23')) {
                    throw $taken();
                }
                throw $e;
            }
            // Its model, firmware and figures come with its answer.
            $this->commands->askInfo($device, $by);

            return $device;
        });
    }

    /** @param array{name?: string, section_id?: ?string, direction?: string} $body */
    public function update(Gym $gym, Device $device, array $body): Device
    {
        if (array_key_exists('section_id', $body)) {
            $section = $body['section_id'];
            if ($section !== null && ! DB::table('sections')->where('gym_id', $gym->id)->where('id', strtolower($section))->exists()) {
                throw new ApiException(422, 'validation_failed', __('messages.validation_failed'), ['section_id' => [__('devices.unknown_section')]]);
            }
            $device->section_id = $section !== null ? strtolower($section) : null;
        }
        if (isset($body['name'])) {
            $device->name = trim($body['name']);
        }
        if (isset($body['direction'])) {
            $device->direction = $body['direction'];
        }
        $device->save();

        return $device;
    }

    public function delete(Device $device): void
    {
        $device->delete();
    }

    /** Copies the terminal's fingerprints to the gym's other terminals; answers the commands queued. */
    public function copyFingerprints(Gym $gym, Device $device, ?int $by): int
    {
        if (! $gym->share_fingerprints) {
            throw new ApiException(422, 'sharing_off', __('devices.sharing_off'));
        }

        return DB::transaction(fn (): int => $this->copies->copyAll($device, $by));
    }

    /**
     * Devices as the API shows them.
     *
     * @param  list<Device>  $devices
     * @return list<array<string, mixed>>
     */
    public function toApi(Gym $gym, array $devices): array
    {
        DeviceCommands::expireUnanswered($gym->id);
        $ids = array_map(static fn (Device $d): string => $d->id, $devices);
        $sections = DB::table('sections')->where('gym_id', $gym->id)->pluck('name', 'id');
        $users = DB::table('device_users')->where('gym_id', $gym->id)->whereIn('device_id', $ids)->groupBy('device_id')
            ->selectRaw('device_id, count(*) as users, sum(fingerprints) as fingerprints, sum(case when has_face then 1 else 0 end) as faces')
            ->get()->keyBy('device_id');
        $linked = DB::table('device_users')->where('gym_id', $gym->id)->whereIn('device_id', $ids)
            ->whereIn('pin', DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')->whereNotNull('device_pin')->select('device_pin'))
            ->groupBy('device_id')->selectRaw('device_id, count(*) as n')->pluck('n', 'device_id');
        $open = DB::table('device_commands')->where('gym_id', $gym->id)->whereIn('device_id', $ids)->whereIn('status', DeviceCommand::OPEN)
            ->groupBy('device_id')->selectRaw('device_id, count(*) as n')->pluck('n', 'device_id');

        return array_map(static function (Device $d) use ($sections, $users, $linked, $open): array {
            $known = $users[$d->id] ?? null;

            return [
                'id' => $d->id,
                'name' => $d->name,
                'model' => $d->model,
                'serial_number' => $d->serial_number,
                'firmware' => $d->firmware,
                'last_ip' => $d->last_ip,
                'is_online' => $d->isOnline(),
                'last_seen_at' => $d->last_seen_at?->copy()->utc()->format('Y-m-d\TH:i:s\Z'),
                'section_id' => $d->section_id,
                'section_name' => $d->section_id !== null ? ($sections[$d->section_id] ?? null) : null,
                'direction' => $d->direction ?: 'in',
                // What the server knows of the terminal's people, else what it last reported.
                'user_count' => $known !== null ? (int) $known->users : ($d->reported_users ?? 0),
                'linked_users_count' => (int) ($linked[$d->id] ?? 0),
                'face_count' => $known !== null ? (int) $known->faces : ($d->reported_faces ?? 0),
                'fingerprint_count' => $known !== null ? (int) $known->fingerprints : $d->reported_fingerprints,
                'fingerprint_capacity' => $d->fingerprint_capacity,
                'fp_version' => $d->fp_version,
                'open_commands_count' => (int) ($open[$d->id] ?? 0),
            ];
        }, $devices);
    }

    public function show(Gym $gym, Device $device): array
    {
        $commands = DeviceCommand::query()->where('gym_id', $gym->id)->where('device_id', $device->id)
            ->orderByDesc('id')->limit(50)->get();

        return ['device' => $this->toApi($gym, [$device])[0], 'commands' => DeviceCommands::listApi($commands)];
    }

    /**
     * The terminals as the check-in list gives them to the desks.
     *
     * @return list<array{serial_number: string, direction: string, section_id: ?string}>
     */
    public static function forCheckinList(Gym $gym): array
    {
        return DB::table('devices')->where('gym_id', $gym->id)->orderBy('serial_number')->get(['serial_number', 'direction', 'section_id'])
            ->map(static fn (object $d): array => ['serial_number' => $d->serial_number, 'direction' => $d->direction ?: 'in', 'section_id' => $d->section_id])
            ->all();
    }
}

<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\DeviceAlert;
use App\Models\DeviceUser;
use App\Models\Gym;
use App\Services\Checkin\DoorCheckins;
use App\Support\GymClock;
use Illuminate\Database\QueryException;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The attendance lines a terminal uploads ("PIN\tYYYY-MM-DD HH:MM:SS\tstatus\tverify…"):
 * each is a scan of the person with that id on the terminal, at the
 * terminal's wall-clock time in the gym's time zone.
 *
 * - A scan is handled once per terminal, id and time (device_scans): the
 *   relay on the gym PC may deliver an upload twice.
 * - A terminal whose way is "out" lets people out: nothing is recorded.
 * - Otherwise the member whose device_pin is the id is decided and
 *   recorded by DoorCheckins (method "biometric", the terminal's section,
 *   door "terminal:<serial>"). A refusal is kept as a device alert
 *   "denied" with the reason's text, an id no member has as "unknown_user".
 * - A time more than FUTURE_SLACK_SECONDS ahead of the server's clock
 *   (a terminal whose clock runs ahead) counts as now: a visit is never
 *   recorded in the future.
 * - Lines without an id or with another time form are skipped.
 */
final class FingerprintScans
{
    private const FUTURE_SLACK_SECONDS = 300;

    public function __construct(private DoorCheckins $checkins)
    {
    }

    /** @param list<string> $lines */
    public function record(Device $device, array $lines): void
    {
        $gym = Gym::query()->find($device->gym_id);
        if ($gym === null) {
            return;
        }
        foreach ($lines as $line) {
            $fields = array_map('trim', explode("\t", $line));
            $pin = $fields[0] ?? '';
            $at = self::instant($gym, $fields[1] ?? '');
            if ($pin === '' || strlen($pin) > 32 || $at === null) {
                continue;
            }
            try {
                DB::transaction(function () use ($gym, $device, $pin, $at): void {
                    if (! $this->claim($device, $pin, $at)) {
                        return;
                    }
                    if ($device->direction === 'out') {
                        return;
                    }
                    $this->decide($gym, $device, $pin, $at);
                });
            } catch (QueryException $e) {
                // The same scan claimed at the same time by another delivery.
                if (! $this->claimed($device, $pin, $at)) {
                    throw $e;
                }
            }
        }
    }

    /** The wall-clock time in the gym's zone as an instant; null for another form. */
    public static function instant(Gym $gym, string $time): ?Carbon
    {
        if (preg_match('/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/D', $time) !== 1) {
            return null;
        }
        $at = Carbon::createFromFormat('Y-m-d H:i:s', $time, GymClock::zone($gym));
        if ($at === false || $at->format('Y-m-d H:i:s') !== $time) {
            return null;
        }
        $at = $at->utc();
        $now = Carbon::now();

        return $at->greaterThan($now->copy()->addSeconds(self::FUTURE_SLACK_SECONDS)) ? $now->copy()->utc() : $at;
    }

    /** Claims the scan; false when it was handled already. */
    private function claim(Device $device, string $pin, Carbon $at): bool
    {
        if ($this->claimed($device, $pin, $at)) {
            return false;
        }
        $now = Carbon::now();
        DB::table('device_scans')->insert(['gym_id' => $device->gym_id, 'device_id' => $device->id, 'pin' => $pin,
            'scanned_at' => $at->format('Y-m-d H:i:s'), 'created_at' => $now, 'updated_at' => $now]);

        return true;
    }

    private function claimed(Device $device, string $pin, Carbon $at): bool
    {
        return DB::table('device_scans')->where('gym_id', $device->gym_id)->where('device_id', $device->id)
            ->where('pin', $pin)->where('scanned_at', $at->format('Y-m-d H:i:s'))->exists();
    }

    private function decide(Gym $gym, Device $device, string $pin, Carbon $at): void
    {
        $result = $this->checkins->fingerprint($gym, $pin, [
            'at' => $at,
            'by' => null,
            'device' => null,
            'replay' => false,
            'who' => 'terminal:'.$device->serial_number,
            'section_id' => $device->section_id,
            'door' => 'terminal:'.$device->serial_number,
        ]);
        if ($result['status'] !== 'denied') {
            return;
        }
        $unknown = $result['reason'] === 'member_not_found';
        DeviceAlert::query()->create([
            'gym_id' => $gym->id,
            'device_id' => $device->id,
            'gym_member_id' => $unknown ? null : ($result['member']['id'] ?? null),
            'pin' => $pin,
            'device_user_name' => DeviceUser::query()->where('gym_id', $gym->id)->where('device_id', $device->id)->where('pin', $pin)->value('name'),
            'result' => $unknown ? 'unknown_user' : 'denied',
            'message' => mb_substr($unknown ? __('devices.unknown_user') : (string) $result['message'], 0, 255),
            'scanned_at' => $at,
        ]);
    }
}

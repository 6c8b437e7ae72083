<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\Gym;
use App\Support\GymClock;
use DateTimeZone;
use Illuminate\Support\Carbon;

/**
 * The terminals' push protocol under /iclock/ (plain-text answers):
 * - GET cdata?SN=…&options=all: the handshake, the options the terminal runs with;
 * - POST cdata?SN=…&table=ATTLOG: attendance lines (FingerprintScans);
 * - POST cdata?SN=…&table=OPERLOG (or the user tables), POST querydata:
 *   people, fingerprints and faces (DeviceUsers);
 * - GET getrequest?SN=…: the next command (DeviceCommands), with the
 *   terminal's own figures in INFO (DeviceInfo);
 * - POST devicecmd?SN=…: the answers to commands.
 *
 * Terminals do not sign their requests: only a serial number that a gym
 * added is looked at. Any other terminal gets a handshake of the same
 * lines (with the default zone's values) and "OK" answers, and nothing is
 * stored for it, so that a terminal cannot join a gym by itself nor tell
 * from the answers which serial numbers a gym added. On the hosted
 * service a known terminal speaking from another address than its last
 * one raises a device alert (DeviceAlerts::newAddress); on a gym PC only
 * local requests get here (LocalTerminalsOnGymPc).
 */
final class PushProtocol
{
    public function __construct(
        private DeviceCommands $commands,
        private DeviceUsers $users,
        private FingerprintScans $scans,
        private DeviceInfo $info,
        private DeviceAlerts $alerts,
    ) {
    }

    /** The gym's terminal with this serial number, seen now from the address. */
    public function seen(string $serial, ?string $ip): ?Device
    {
        $serial = strtoupper(trim($serial));
        if ($serial === '' || strlen($serial) > 64) {
            return null;
        }
        $device = Device::query()->where('serial_number', $serial)->first();
        if ($device !== null) {
            $before = $device->last_ip;
            $ip = $ip !== null && $ip !== '' ? substr($ip, 0, 45) : null;
            $device->forceFill(['last_seen_at' => Carbon::now(), 'last_ip' => $ip ?? $before])->save();
            if ($ip !== null && $before !== null && $before !== $ip && config('tarvo.server') !== 'gym-pc') {
                $this->alerts->newAddress($device, $before, $ip);
            }
        }

        return $device;
    }

    public function handshake(?Device $device, string $serial): string
    {
        $lines = [
            'GET OPTION FROM: ' . DeviceCommands::clean($serial),
            'ATTLOGStamp=9999',
            'OPERLOGStamp=9999',
            'ATTPHOTOStamp=9999',
            'ErrorDelay=30',
            'Delay=5',
            'TransTimes=00:00;14:05',
            'TransInterval=1',
            'TransFlag=TransData AttLog EnrollUser ChgUser EnrollFP ChgFP FACE',
            'Realtime=1',
            'Encrypt=None',
        ];
        $gym = $device !== null ? Gym::query()->find($device->gym_id) : null;
        // An unknown terminal gets the default zone's line, as a gym that set no zone.
        $zone = $gym !== null ? GymClock::zone($gym) : new DateTimeZone(GymClock::DEFAULT_ZONE);
        // The terminals take their zone in whole hours from UTC.
        $offset = $zone->getOffset(Carbon::now());
        if ($offset % 3600 === 0) {
            $lines[] = 'TimeZone=' . intdiv($offset, 3600);
        }

        return implode("\n", $lines);
    }

    /**
     * An upload; answers the number of its lines (for "OK: n").
     *
     * @param  string  $name  "cdata", "querydata", …
     */
    public function upload(?Device $device, string $name, string $table, string $body): int
    {
        $lines = self::lines($body);
        if ($device === null) {
            return count($lines);
        }
        if ($name === 'cdata' && $table === 'ATTLOG') {
            $this->scans->record($device, $lines);
        } elseif ($table !== 'ATTPHOTO') {
            $this->users->absorb($device, $table, $lines);
        }

        return count($lines);
    }

    /** GET getrequest: the next command for the terminal, or "OK". */
    public function nextCommand(?Device $device, ?string $info): string
    {
        if ($device === null) {
            return 'OK';
        }
        if ($info !== null && $info !== '') {
            $this->info->fromPoll($device, $info);
        }

        return $this->commands->next($device);
    }

    public function commandResults(?Device $device, string $body): void
    {
        if ($device !== null) {
            $this->commands->results($device, $body);
        }
    }

    /**
     * The body's lines: split at line feeds, trailing carriage returns
     * removed, blank lines dropped.
     *
     * @return list<string>
     */
    public static function lines(string $body): array
    {
        $body = mb_convert_encoding($body, 'UTF-8', 'UTF-8');
        $out = [];
        foreach (explode("\n", $body) as $line) {
            $line = rtrim($line, "\r");
            if (trim($line) !== '') {
                $out[] = $line;
            }
        }

        return $out;
    }
}

<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\DeviceUser;
use App\Models\Gym;
use App\Services\Checkin\DoorCheckins;
use App\Support\GymClock;
use DateTimeImmutable;
use DateTimeInterface;
use DateTimeZone;
use Illuminate\Database\QueryException;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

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

    /** Claims and alerts are written, and ids looked up, in groups of this many. */
    private const CLAIM_CHUNK = 400;

    public function __construct(private DoorCheckins $checkins)
    {
    }

    /** @var list<array<string, mixed>> alerts waiting to be written */
    private array $alerts = [];

    /** @var array<string, ?string> the terminal's names for the ids of the upload being recorded */
    private array $names = [];

    /** @param list<string> $lines */
    public function record(Device $device, array $lines): void
    {
        $gym = Gym::query()->find($device->gym_id);
        if ($gym === null) {
            return;
        }
        $scans = $this->scansOf($gym, $lines);
        if ($scans === []) {
            return;
        }
        try {
            // One transaction for the whole upload: the scans already handled
            // are read at once and the new ones claimed in groups.
            DB::transaction(function () use ($gym, $device, $scans): void {
                $fresh = array_diff_key($scans, $this->claimedAmong($device, $scans));
                $this->claimAll($device, $fresh);
                if ($device->direction === 'out') {
                    return;
                }
                $members = $this->pinsOfMembers($gym, $fresh);
                $this->names = $this->namesOnDevice($device, $fresh);
                $unknown = __('devices.unknown_user');
                foreach ($fresh as [$pin, $at]) {
                    if (isset($members[$pin])) {
                        $this->decide($gym, $device, $pin, Carbon::instance($at));
                    } else {
                        $this->alert($gym, $device, $pin, $at, null, 'unknown_user', $unknown);
                    }
                }
                $this->flushAlerts();
            });
        } catch (QueryException) {
            $this->names = [];
            $this->alerts = [];
            // Another delivery of the same scans claimed some of them meanwhile:
            // take the lines one by one.
            $this->recordEach($gym, $device, $scans);
        }
    }

    /**
     * The upload's scans, each once, keyed "pin|time": [pin, instant, its UTC text].
     * Lines without an id or with another time form are skipped.
     *
     * @param  list<string>  $lines
     * @return array<string, array{0: string, 1: DateTimeInterface, 2: string}>
     */
    private function scansOf(Gym $gym, array $lines): array
    {
        $zone = GymClock::zone($gym);
        $utc = new DateTimeZone('UTC');
        $latest = Carbon::now()->getTimestamp() + self::FUTURE_SLACK_SECONDS;
        $scans = [];
        foreach ($lines as $line) {
            $fields = explode("\t", $line, 3);
            $pin = trim($fields[0]);
            $time = trim($fields[1] ?? '');
            if ($pin === '' || strlen($pin) > 32 || preg_match('/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/D', $time) !== 1) {
                continue;
            }
            $local = DateTimeImmutable::createFromFormat('!Y-m-d H:i:s', $time, $zone);
            if ($local === false || $local->format('Y-m-d H:i:s') !== $time) {
                continue;
            }
            $at = $local->getTimestamp() > $latest ? Carbon::now()->utc() : $local->setTimezone($utc);
            $text = $at->format('Y-m-d H:i:s');
            $scans[$pin.'|'.$text] ??= [$pin, $at, $text];
        }

        return $scans;
    }

    /**
     * The scans among these that were handled already.
     *
     * @param  array<string, array{0: string, 1: DateTimeInterface, 2: string}>  $scans
     * @return array<string, true>
     */
    private function claimedAmong(Device $device, array $scans): array
    {
        $times = array_column($scans, 2);
        $rows = DB::table('device_scans')->where('gym_id', $device->gym_id)->where('device_id', $device->id)
            ->whereBetween('scanned_at', [min($times), max($times)])->get(['pin', 'scanned_at']);
        $claimed = [];
        foreach ($rows as $row) {
            $claimed[$row->pin.'|'.substr((string) $row->scanned_at, 0, 19)] = true;
        }

        return $claimed;
    }

    /** @param array<string, array{0: string, 1: DateTimeInterface, 2: string}> $scans */
    private function claimAll(Device $device, array $scans): void
    {
        $now = Carbon::now();
        $rows = [];
        foreach ($scans as [$pin, , $text]) {
            $rows[] = ['gym_id' => $device->gym_id, 'device_id' => $device->id, 'pin' => $pin,
                'scanned_at' => $text, 'created_at' => $now, 'updated_at' => $now];
        }
        foreach (array_chunk($rows, self::CLAIM_CHUNK) as $chunk) {
            DB::table('device_scans')->insert($chunk);
        }
    }

    /**
     * The ids among the scans that a member of the gym has.
     *
     * @param  array<string, array{0: string, 1: DateTimeInterface, 2: string}>  $scans
     * @return array<string, true>
     */
    private function pinsOfMembers(Gym $gym, array $scans): array
    {
        $pins = array_values(array_unique(array_map(static fn (array $scan): string => $scan[0], $scans)));
        $found = [];
        foreach (array_chunk($pins, self::CLAIM_CHUNK) as $chunk) {
            foreach (DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')->whereIn('device_pin', $chunk)->pluck('device_pin') as $pin) {
                $found[(string) $pin] = true;
            }
        }

        return $found;
    }

    /**
     * The names the terminal has for the scans' ids.
     *
     * @param  array<string, array{0: string, 1: DateTimeInterface, 2: string}>  $scans
     * @return array<string, ?string>
     */
    private function namesOnDevice(Device $device, array $scans): array
    {
        $names = [];
        foreach ($scans as [$pin]) {
            $names[$pin] = null;
        }
        foreach (array_chunk(array_keys($names), self::CLAIM_CHUNK) as $chunk) {
            $rows = DB::table('device_users')->where('gym_id', $device->gym_id)->where('device_id', $device->id)
                ->whereIn('pin', array_map('strval', $chunk))->get(['pin', 'name']);
            foreach ($rows as $row) {
                $names[(string) $row->pin] = $row->name;
            }
        }

        return $names;
    }

    /**
     * Each scan in its own transaction, claimed unless handled already.
     *
     * @param  array<string, array{0: string, 1: DateTimeInterface, 2: string}>  $scans
     */
    private function recordEach(Gym $gym, Device $device, array $scans): void
    {
        foreach ($scans as [$pin, $at]) {
            $at = Carbon::instance($at);
            try {
                DB::transaction(function () use ($gym, $device, $pin, $at): void {
                    if (! $this->claim($device, $pin, $at)) {
                        return;
                    }
                    if ($device->direction === 'out') {
                        return;
                    }
                    $this->decide($gym, $device, $pin, $at);
                    $this->flushAlerts();
                });
            } catch (QueryException $e) {
                $this->alerts = [];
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
        return self::instantIn(GymClock::zone($gym), $time, Carbon::now()->utc()->addSeconds(self::FUTURE_SLACK_SECONDS));
    }

    /** The same in a zone, with the latest instant that is not moved to now. */
    private static function instantIn(DateTimeZone $zone, string $time, Carbon $latest): ?Carbon
    {
        if (preg_match('/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/D', $time) !== 1) {
            return null;
        }
        $at = Carbon::createFromFormat('Y-m-d H:i:s', $time, $zone);
        if ($at === false || $at->format('Y-m-d H:i:s') !== $time) {
            return null;
        }
        $at = $at->utc();

        return $at->greaterThan($latest) ? Carbon::now()->utc() : $at;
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
        $this->alert($gym, $device, $pin, $at, $unknown ? null : ($result['member']['id'] ?? null),
            $unknown ? 'unknown_user' : 'denied', $unknown ? __('devices.unknown_user') : (string) $result['message']);
    }

    private function alert(Gym $gym, Device $device, string $pin, DateTimeInterface $at, ?string $memberId, string $result, string $message): void
    {
        $now = Carbon::now();
        $this->alerts[] = [
            'id' => (string) Str::uuid(),
            'gym_id' => $gym->id,
            'device_id' => $device->id,
            'gym_member_id' => $memberId,
            'pin' => $pin,
            'device_user_name' => array_key_exists($pin, $this->names) ? $this->names[$pin]
                : DeviceUser::query()->where('gym_id', $gym->id)->where('device_id', $device->id)->where('pin', $pin)->value('name'),
            'result' => $result,
            'message' => mb_substr($message, 0, 255),
            'scanned_at' => $at->format('Y-m-d H:i:s'),
            'created_at' => $now,
            'updated_at' => $now,
        ];
        if (count($this->alerts) >= self::CLAIM_CHUNK) {
            $this->flushAlerts();
        }
    }

    /** Writes the alerts not written yet. */
    private function flushAlerts(): void
    {
        if ($this->alerts !== []) {
            DB::table('device_alerts')->insert($this->alerts);
            $this->alerts = [];
        }
    }
}

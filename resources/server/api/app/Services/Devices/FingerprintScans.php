<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\DeviceUser;
use App\Models\Gym;
use App\Services\Checkin\DoorCheckins;
use App\Support\GymClock;
use App\Support\ManyRows;
use App\Support\OrderedUuid;
use DateTimeImmutable;
use DateTimeZone;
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
 *   The scans of an upload are decided together, each as if it had come
 *   alone after the ones before it.
 * - A time more than FUTURE_SLACK_SECONDS ahead of the server's clock
 *   (a terminal whose clock runs ahead) counts as now: a visit is never
 *   recorded in the future.
 * - Lines without an id or with another time form are skipped.
 */
final class FingerprintScans
{
    private const FUTURE_SLACK_SECONDS = 300;

    /** Ids are looked up in groups of this many. */
    private const LOOKUP_CHUNK = 400;

    public function __construct(private DoorCheckins $checkins)
    {
    }

    /** @var array<string, ?string> the terminal's names for the ids of the upload being recorded */
    private array $names = [];

    /** @param list<string> $lines */
    public function record(Device $device, array $lines): void
    {
        // An upload holds tens of thousands of small arrays at once (its
        // scans, the members' records, the decisions, the rows to write),
        // none of them in a cycle: the cycle collector would go over all of
        // them again and again while they are made and find nothing, which
        // cost more than the decisions themselves. It stays off until they
        // are gone.
        $collecting = gc_enabled();
        gc_disable();
        try {
            $this->recordLines($device, $lines);
        } finally {
            if ($collecting) {
                gc_enable();
            }
        }
    }

    /** @param list<string> $lines */
    private function recordLines(Device $device, array $lines): void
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
            // are read at once, the new ones claimed in groups and decided
            // together (DoorCheckins::fingerprints).
            DB::transaction(function () use ($gym, $device, $scans): void {
                $fresh = array_diff_key($scans, $this->claimedAmong($device, $scans));
                $this->claimAll($device, $fresh);
                if ($device->direction === 'out' || $fresh === []) {
                    return;
                }
                $this->names = $this->namesOnDevice($device, $fresh);
                $this->decide($gym, $device, $fresh);
            });
        } catch (QueryException) {
            $this->names = [];
            // Another delivery of the same scans claimed some of them meanwhile:
            // take the lines one by one.
            $this->recordEach($gym, $device, $scans);
        }
    }

    /**
     * The upload's scans, each once, keyed "pin|time": [pin, Unix time, its UTC text].
     * Lines without an id or with another time form are skipped.
     *
     * @param  list<string>  $lines
     * @return array<string, array{0: string, 1: int, 2: string}>
     */
    private function scansOf(Gym $gym, array $lines): array
    {
        $zone = GymClock::zone($gym);
        $now = Carbon::now()->getTimestamp();
        $latest = $now + self::FUTURE_SLACK_SECONDS;
        $days = [];
        $scans = [];
        foreach ($lines as $line) {
            $fields = explode("\t", $line, 3);
            $pin = trim($fields[0]);
            $time = trim($fields[1] ?? '');
            if ($pin === '' || strlen($pin) > 32 || preg_match('/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/D', $time) !== 1) {
                continue;
            }
            $date = substr($time, 0, 10);
            $day = $days[$date] ??= self::steadyDay($zone, $date) ?? false;
            if ($day !== false) {
                // A day the zone keeps one offset: the clock time is that far from UTC.
                $hours = (int) substr($time, 11, 2);
                $minutes = (int) substr($time, 14, 2);
                $seconds = (int) substr($time, 17, 2);
                if ($hours > 23 || $minutes > 59 || $seconds > 59) {
                    continue;
                }
                $timestamp = $day + $hours * 3600 + $minutes * 60 + $seconds;
            } else {
                // Around a change of offset (or a date that does not exist): as the zone's rules have it.
                $local = DateTimeImmutable::createFromFormat('!Y-m-d H:i:s', $time, $zone);
                if ($local === false || $local->format('Y-m-d H:i:s') !== $time) {
                    continue;
                }
                $timestamp = $local->getTimestamp();
            }
            if ($timestamp > $latest) {
                $timestamp = $now;
            }
            $text = gmdate('Y-m-d H:i:s', $timestamp);
            $scans[$pin . '|' . $text] ??= [$pin, $timestamp, $text];
        }

        return $scans;
    }

    /**
     * The instant of the date's local midnight when the zone keeps the same
     * offset from two days before the date to two days after it; null
     * otherwise, or for a date that does not exist or lies outside 1970 to 2199.
     */
    private static function steadyDay(DateTimeZone $zone, string $date): ?int
    {
        [$year, $month, $day] = array_map('intval', explode('-', $date));
        if ($year < 1970 || $year > 2199 || ! checkdate($month, $day, $year)) {
            return null;
        }
        $midnight = gmmktime(0, 0, 0, $month, $day, $year);
        $offsets = $zone->getTransitions($midnight - 2 * 86400, $midnight + 3 * 86400);

        return is_array($offsets) && count($offsets) === 1 ? $midnight - (int) $offsets[0]['offset'] : null;
    }

    /**
     * The scans among these that were handled already.
     *
     * @param  array<string, array{0: string, 1: int, 2: string}>  $scans
     * @return array<string, true>
     */
    private function claimedAmong(Device $device, array $scans): array
    {
        $times = array_column($scans, 2);
        $rows = DB::table('device_scans')->where('gym_id', $device->gym_id)->where('device_id', $device->id)
            ->whereBetween('scanned_at', [min($times), max($times)])->get(['pin', 'scanned_at']);
        $claimed = [];
        foreach ($rows as $row) {
            $claimed[$row->pin . '|' . substr((string) $row->scanned_at, 0, 19)] = true;
        }

        return $claimed;
    }

    /** @param array<string, array{0: string, 1: int, 2: string}> $scans */
    private function claimAll(Device $device, array $scans): void
    {
        $now = Carbon::now()->format('Y-m-d H:i:s');
        $gymId = $device->gym_id;
        $deviceId = $device->id;
        // In the order of the table's (terminal, time, id) index, which then
        // grows in a few places instead of all over (the times are all as long).
        $order = [];
        foreach ($scans as [$pin, , $text]) {
            $order[$text . '|' . $pin] = $pin;
        }
        ksort($order, SORT_STRING);
        $claims = new ManyRows('device_scans', ['gym_id', 'device_id', 'pin', 'scanned_at', 'created_at', 'updated_at']);
        foreach ($order as $key => $pin) {
            $claims->add([$gymId, $deviceId, (string) $pin, substr($key, 0, 19), $now, $now]);
        }
        $claims->flush();
    }

    /**
     * The names the terminal has for the scans' ids.
     *
     * @param  array<string, array{0: string, 1: int, 2: string}>  $scans
     * @return array<string, ?string>
     */
    private function namesOnDevice(Device $device, array $scans): array
    {
        $names = [];
        foreach ($scans as [$pin]) {
            $names[$pin] = null;
        }
        foreach (array_chunk(array_keys($names), self::LOOKUP_CHUNK) as $chunk) {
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
     * @param  array<string, array{0: string, 1: int, 2: string}>  $scans
     */
    private function recordEach(Gym $gym, Device $device, array $scans): void
    {
        foreach ($scans as $scan) {
            [$pin, , $text] = $scan;
            try {
                DB::transaction(function () use ($gym, $device, $scan, $pin, $text): void {
                    if (! $this->claim($device, $pin, $text)) {
                        return;
                    }
                    if ($device->direction === 'out') {
                        return;
                    }
                    $this->decide($gym, $device, [$scan]);
                });
            } catch (QueryException $e) {
                // The same scan claimed at the same time by another delivery.
                if (! $this->claimed($device, $pin, $text)) {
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

    /** Claims the scan (its UTC text); false when it was handled already. */
    private function claim(Device $device, string $pin, string $at): bool
    {
        if ($this->claimed($device, $pin, $at)) {
            return false;
        }
        $now = Carbon::now();
        DB::table('device_scans')->insert(['gym_id' => $device->gym_id, 'device_id' => $device->id, 'pin' => $pin,
            'scanned_at' => $at, 'created_at' => $now, 'updated_at' => $now]);

        return true;
    }

    private function claimed(Device $device, string $pin, string $at): bool
    {
        return DB::table('device_scans')->where('gym_id', $device->gym_id)->where('device_id', $device->id)
            ->where('pin', $pin)->where('scanned_at', $at)->exists();
    }

    /**
     * Decides the scans and keeps a refusal as an alert.
     *
     * @param  array<array-key, array{0: string, 1: int, 2: string}>  $scans  [id, Unix time, its UTC text]
     */
    private function decide(Gym $gym, Device $device, array $scans): void
    {
        $terminal = 'terminal:' . $device->serial_number;
        $context = ['by' => null, 'device' => null, 'replay' => false, 'who' => $terminal, 'section_id' => $device->section_id, 'door' => $terminal];
        // The refusals by the time of their scan: the decisions come member
        // by member, and the alerts' index by time then grows at its end
        // instead of all over.
        $refused = [];
        $this->checkins->fingerprints($gym, $scans, $context, static function (int|string $key, array $result) use ($scans, &$refused): void {
            if ($result['status'] === 'denied') {
                $refused[$scans[$key][2]][] = [$scans[$key][0], $result['reason'], $result['member']['id'] ?? null, (string) $result['message']];
            }
        });
        ksort($refused, SORT_STRING);
        $unknown = __('devices.unknown_user');
        $gymId = $gym->id;
        $deviceId = $device->id;
        $now = Carbon::now()->format('Y-m-d H:i:s');
        $alerts = new ManyRows('device_alerts', ['id', 'gym_id', 'device_id', 'gym_member_id', 'pin', 'device_user_name', 'result', 'message', 'scanned_at', 'created_at', 'updated_at']);
        foreach ($refused as $at => $some) {
            foreach ($some as [$pin, $reason, $memberId, $message]) {
                $nobody = $reason === 'member_not_found';
                $alerts->add([
                    OrderedUuid::next(),
                    $gymId,
                    $deviceId,
                    $nobody ? null : $memberId,
                    $pin,
                    array_key_exists($pin, $this->names) ? $this->names[$pin]
                        : DeviceUser::query()->where('gym_id', $gymId)->where('device_id', $deviceId)->where('pin', $pin)->value('name'),
                    $nobody ? 'unknown_user' : 'denied',
                    $nobody ? $unknown : (strlen($message) > 255 ? mb_substr($message, 0, 255) : $message),
                    (string) $at,
                    $now,
                    $now,
                ]);
            }
        }
        $alerts->flush();
    }
}

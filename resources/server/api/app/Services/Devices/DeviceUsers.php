<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\DeviceUser;
use App\Models\Gym;
use App\Support\Like;
use App\Support\Paging;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Facades\DB;

/**
 * The people each terminal holds, as the terminal reports them in its
 * uploads (OPERLOG and the user tables): "USER PIN=…\tName=…" (a person),
 * "FP PIN=…\tFID=…\tSize=…\tValid=…\tTMP=…" (a fingerprint template),
 * "FACE PIN=…\t…" (a face), and "BIODATA Pin=…\tNo=…\tIndex=…\tType=…\tTmp=…"
 * (any template) of newer terminals; see Templates for how each template
 * is kept. Other lines (operation logs) are skipped.
 *
 * With the gym's fingerprint sharing on, a fingerprint a terminal reports
 * is copied to the gym's other terminals (FingerprintCopies).
 */
final class DeviceUsers
{
    public function __construct(private FingerprintCopies $copies)
    {
    }

    /** @param list<string> $lines @return int the lines read */
    public function absorb(Device $device, string $table, array $lines): int
    {
        $gym = Gym::query()->find($device->gym_id);
        foreach ($lines as $line) {
            [$kind, $fields] = self::parse($table, $line);
            $pin = $fields['pin'] ?? '';
            if ($kind === null || preg_match('/^[0-9A-Za-z]{1,32}$/D', $pin) !== 1) {
                continue;
            }
            DB::transaction(function () use ($gym, $device, $kind, $fields, $pin): void {
                $user = DeviceUser::query()->where('gym_id', $device->gym_id)->where('device_id', $device->id)->where('pin', $pin)->lockForUpdate()->first()
                    ?? new DeviceUser(['gym_id' => $device->gym_id, 'device_id' => $device->id, 'pin' => $pin, 'fingerprints' => 0, 'has_face' => false]);
                if ($kind === 'user') {
                    $name = mb_substr(DeviceCommands::clean($fields['name'] ?? ''), 0, 100);
                    $user->name = $name !== '' ? $name : $user->name;
                } elseif ($kind === 'face') {
                    $user->has_face = true;
                } else {
                    $this->template($gym, $device, $user, $kind === 'bio', $fields);

                    return;
                }
                $user->save();
            });
        }

        return count($lines);
    }

    /**
     * A fingerprint or BIODATA line: a fingerprint under its finger (copied
     * on when sharing is on and it is new), a face marks the person, and
     * every other BIODATA template is kept by type, finger and number.
     *
     * @param  array<string, string>  $fields
     */
    private function template(?Gym $gym, Device $device, DeviceUser $user, bool $bio, array $fields): void
    {
        $read = Templates::fromFields($fields, $bio);
        $type = $fields['type'] ?? '';
        if ($bio && ctype_digit($type) && in_array((int) $type, Templates::FACES, true)) {
            $user->has_face = true;
        }
        if ($read === null) {
            $user->save();

            return;
        }
        if ($read['type'] !== Templates::FINGERPRINT) {
            $biodata = $user->biodata ?? [];
            $biodata[Templates::key($read['type'], $read['no'], $read['index'])] = $read['template'];
            ksort($biodata);
            $user->biodata = $biodata;
            $user->save();

            return;
        }
        $finger = $read['no'];
        $templates = $user->templates ?? [];
        $changed = ($templates[$finger] ?? null) !== $read['template'];
        $templates[$finger] = $read['template'];
        ksort($templates);
        $user->templates = $templates;
        $user->fingerprints = count($templates);
        $user->save();
        if ($changed && $gym?->share_fingerprints) {
            $this->copies->spread($device, $user, $finger);
        }
    }

    /**
     * A line's kind (user, fingerprint, bio, face or null to skip) and its fields,
     * keyed in lower case.
     *
     * @return array{0: ?string, 1: array<string, string>}
     */
    private static function parse(string $table, string $line): array
    {
        $kind = match (strtoupper($table)) {
            'USERINFO', 'USER' => 'user',
            'FINGERTMP' => 'fingerprint',
            'BIODATA' => 'bio',
            default => null,
        };
        if (preg_match('/^(USER|FP|FACE|BIODATA)\s+(.*)$/s', $line, $m) === 1) {
            $kind = ['USER' => 'user', 'FP' => 'fingerprint', 'FACE' => 'face', 'BIODATA' => 'bio'][$m[1]];
            $line = $m[2];
        }
        if ($kind === null) {
            return [null, []];
        }

        return [$kind, Templates::fields($line)];
    }

    /**
     * A page of the device's users: `q` a part of the pin or of the name,
     * `linked` "yes" (a member of the gym has the pin), "no" or empty.
     */
    public function page(Gym $gym, Device $device, array $filters): array
    {
        $perPage = min(100, max(1, (int) ($filters['per_page'] ?? 25)));
        $linkedPins = DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')->whereNotNull('device_pin')->select('device_pin');
        $query = DB::table('device_users')->where('gym_id', $gym->id)->where('device_id', $device->id);
        $q = trim((string) ($filters['q'] ?? ''));
        if ($q !== '') {
            $text = mb_strtolower($q);
            $query->where(static function (Builder $w) use ($text): void {
                Like::where($w, 'pin', $text);
                Like::where($w, 'lower(name)', $text, or: true);
            });
        }
        match ($filters['linked'] ?? null) {
            'yes' => $query->whereIn('pin', $linkedPins),
            'no' => $query->whereNotIn('pin', $linkedPins),
            default => null,
        };
        $total = (clone $query)->count();
        $page = min(max(1, (int) ($filters['page'] ?? 1)), Paging::lastPage($total, $perPage));
        $rows = $query->orderByRaw('length(pin)')->orderBy('pin')->forPage($page, $perPage)
            ->get(['id', 'pin', 'name', 'fingerprints', 'has_face']);
        $members = DB::table('gym_members')->where('gym_id', $gym->id)->whereNull('deleted_at')
            ->whereIn('device_pin', $rows->pluck('pin')->all())->get(['id', 'full_name', 'device_pin'])->keyBy('device_pin');

        return [
            'data' => $rows->map(static fn (object $u): array => [
                'id' => $u->id,
                'pin' => $u->pin,
                'name' => $u->name,
                'fingerprints' => (int) $u->fingerprints,
                'has_face' => (bool) $u->has_face,
                'member' => isset($members[$u->pin]) ? ['id' => $members[$u->pin]->id, 'full_name' => $members[$u->pin]->full_name] : null,
            ])->values()->all(),
            'meta' => Paging::meta($page, $perPage, $total, $rows->count()),
        ];
    }
}

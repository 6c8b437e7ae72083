<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\DeviceCommand;
use App\Models\DeviceUser;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * The command queue of the terminals. A terminal fetches its oldest
 * pending command with GET /iclock/getrequest ("C:{id}:{text}", then it is
 * "sent") and answers it with POST /iclock/devicecmd ("ID={id}&Return={code}&CMD=…":
 * Return 0 is "succeeded", any other code "failed" with that code). A
 * command sent and not answered within ANSWER_MINUTES "failed" without a code.
 *
 * Field values put into a command are stripped of tabs, line breaks and
 * other control characters: a name typed by staff must not add fields or
 * commands of its own to the text the terminal reads.
 */
final class DeviceCommands
{
    /** How long a terminal has to answer a command it fetched (an enrolment takes about a minute). */
    public const ANSWER_MINUTES = 10;

    public function __construct(private DeviceInfo $info)
    {
    }

    public function queue(Device $device, string $type, ?string $pin, string $text, ?int $by = null): DeviceCommand
    {
        return DeviceCommand::query()->create([
            'gym_id' => $device->gym_id,
            'device_id' => $device->id,
            'type' => $type,
            'pin' => $pin,
            'command' => $text,
            'status' => 'pending',
            'created_by' => $by,
        ]);
    }

    public function addUser(Device $device, string $pin, ?string $name, ?int $by = null): DeviceCommand
    {
        $name = mb_substr(self::clean($name ?? ''), 0, 24);

        return $this->queue($device, 'add_user', $pin, 'DATA UPDATE USERINFO PIN=' . self::clean($pin) . "\tName=" . $name, $by);
    }

    public function deleteUser(Device $device, string $pin, ?int $by = null): DeviceCommand
    {
        return $this->queue($device, 'delete_user', $pin, 'DATA DELETE USERINFO PIN=' . self::clean($pin), $by);
    }

    public function enroll(Device $device, string $pin, int $finger, ?int $by = null): DeviceCommand
    {
        return $this->queue($device, 'enroll_fingerprint', $pin, 'ENROLL_FP PIN=' . self::clean($pin) . "\tFID=$finger\tRETRY=3\tOVERWRITE=0", $by);
    }

    public function queryUsers(Device $device, ?int $by = null): DeviceCommand
    {
        return $this->queue($device, 'query_users', null, 'DATA QUERY USERINFO', $by);
    }

    public function askInfo(Device $device, ?int $by = null): DeviceCommand
    {
        return $this->queue($device, 'info', null, 'INFO', $by);
    }

    /** @param array{size?: mixed, valid?: mixed, template: string} $template */
    public function copyTemplate(Device $device, string $pin, int $finger, array $template, ?int $by = null): DeviceCommand
    {
        return $this->queue($device, 'copy_fingerprint', $pin, self::templateText($pin, $finger, $template), $by);
    }

    /** @param array{size?: mixed, valid?: mixed, template: string} $template */
    public static function templateText(string $pin, int $finger, array $template): string
    {
        return Templates::commandText($pin, $finger, $template);
    }

    /** Whether a command of the type for the pin is still waiting or sent on the device. */
    public function isOpen(Device $device, string $type, ?string $pin, ?string $text = null): bool
    {
        return DeviceCommand::query()->where('gym_id', $device->gym_id)->where('device_id', $device->id)
            ->where('type', $type)->where('pin', $pin)->whereIn('status', DeviceCommand::OPEN)
            ->when($text !== null, static fn ($q) => $q->where('command', $text))->exists();
    }

    /**
     * Commands sent that the terminal never answered (it restarted, lost
     * its network) fail without a code after ANSWER_MINUTES, so that they
     * do not stay "sent" for ever.
     */
    public static function expireUnanswered(int $gymId): void
    {
        $now = Carbon::now();
        DeviceCommand::query()->where('gym_id', $gymId)->where('status', 'sent')
            ->where('sent_at', '<', $now->copy()->subMinutes(self::ANSWER_MINUTES))
            ->update(['status' => 'failed', 'return_code' => null, 'finished_at' => $now, 'updated_at' => $now]);
    }

    /** The text for GET /iclock/getrequest: the oldest pending command, now sent, or "OK". */
    public function next(Device $device): string
    {
        self::expireUnanswered($device->gym_id);

        return DB::transaction(function () use ($device): string {
            $command = DeviceCommand::query()->where('gym_id', $device->gym_id)->where('device_id', $device->id)
                ->where('status', 'pending')->orderBy('id')->lockForUpdate()->first();
            if ($command === null) {
                return 'OK';
            }
            $command->forceFill(['status' => 'sent', 'sent_at' => Carbon::now()])->save();

            return 'C:' . $command->id . ':' . $command->command;
        });
    }

    /**
     * The terminal's answers to its commands (POST /iclock/devicecmd): one
     * "ID=…&Return=…&CMD=…" line per command; the lines after an INFO
     * answer are the terminal's own description. Answers naming another
     * device's command, or one already answered, change nothing.
     */
    public function results(Device $device, string $body): void
    {
        $lines = preg_split('/\r?\n/', $body) ?: [];
        $current = null;
        $details = [];
        foreach ($lines as $line) {
            $line = trim($line);
            if ($line === '') {
                continue;
            }
            if (str_starts_with($line, 'ID=')) {
                if ($current !== null) {
                    $this->finish($device, $current, $details);
                }
                $current = self::pairs($line, '&');
                $details = [];
            } elseif (str_contains($line, '=')) {
                [$key, $value] = explode('=', $line, 2);
                $details[ltrim(trim($key), '~')] = trim($value);
            }
        }
        if ($current !== null) {
            $this->finish($device, $current, $details);
        }
    }

    /** @param array<string, string> $answer @param array<string, string> $details */
    private function finish(Device $device, array $answer, array $details): void
    {
        $id = $answer['ID'] ?? '';
        $code = $answer['Return'] ?? null;
        if (! ctype_digit($id) || $code === null || preg_match('/^-?\d+$/D', $code) !== 1) {
            return;
        }
        DB::transaction(function () use ($device, $id, $code, $details): void {
            $command = DeviceCommand::query()->where('gym_id', $device->gym_id)->where('device_id', $device->id)
                ->where('id', (int) $id)->whereIn('status', DeviceCommand::OPEN)->lockForUpdate()->first();
            if ($command === null) {
                return;
            }
            $ok = (int) $code === 0;
            $command->forceFill(['status' => $ok ? 'succeeded' : 'failed', 'return_code' => (int) $code, 'finished_at' => Carbon::now()])->save();
            if ($ok) {
                $this->apply($device, $command, $details);
            }
        });
    }

    /** What a command that succeeded changed on the terminal. */
    private function apply(Device $device, DeviceCommand $command, array $details): void
    {
        $pin = $command->pin;
        if ($command->type === 'add_user' && $pin !== null) {
            $name = self::fieldOf($command->command, 'Name');
            $user = DeviceUser::query()->firstOrNew(['gym_id' => $device->gym_id, 'device_id' => $device->id, 'pin' => $pin]);
            $user->name = $name !== '' ? $name : $user->name;
            $user->save();
        } elseif ($command->type === 'delete_user' && $pin !== null) {
            DeviceUser::query()->where('gym_id', $device->gym_id)->where('device_id', $device->id)->where('pin', $pin)->delete();
        } elseif ($command->type === 'copy_fingerprint' && $pin !== null) {
            // The copy is on the terminal now, whether or not it reports it back.
            $copy = Templates::fromCommand($command->command);
            if ($copy === null || $copy['type'] !== Templates::FINGERPRINT) {
                return;
            }
            $user = DeviceUser::query()->firstOrNew(['gym_id' => $device->gym_id, 'device_id' => $device->id, 'pin' => $pin]);
            $templates = $user->templates ?? [];
            $templates[$copy['no']] = $copy['template'];
            ksort($templates);
            $user->templates = $templates;
            $user->fingerprints = count($templates);
            $user->save();
        } elseif ($command->type === 'info' && $details !== []) {
            $this->info->fromDetails($device, $details);
        }
    }

    /** A value of a tab-separated "Key=value" command text. */
    private static function fieldOf(string $text, string $key): string
    {
        foreach (explode("\t", $text) as $field) {
            if (str_starts_with($field, $key . '=')) {
                return substr($field, strlen($key) + 1);
            }
        }

        return '';
    }

    /** @return array<string, string> "a=1&b=2" as [a => 1, b => 2], without any decoding */
    public static function pairs(string $text, string $separator): array
    {
        $out = [];
        foreach (explode($separator, $text) as $piece) {
            if (! str_contains($piece, '=')) {
                continue;
            }
            [$key, $value] = explode('=', $piece, 2);
            $out[trim($key)] ??= trim($value);
        }

        return $out;
    }

    /** A value safe inside a command: no tabs, line breaks or other control characters. */
    public static function clean(string $value): string
    {
        return trim((string) preg_replace('/[\x00-\x1F\x7F]+/u', ' ', $value));
    }

    /** A command as the API shows it. */
    public static function toApi(DeviceCommand $command, array $names = []): array
    {
        return [
            'id' => $command->id,
            'type' => $command->type,
            'pin' => $command->pin,
            'status' => $command->status,
            'return_code' => $command->return_code,
            'created_at' => $command->created_at?->copy()->utc()->format('Y-m-d\TH:i:s\Z'),
            'created_by' => $command->created_by !== null && isset($names[$command->created_by]) ? ['name' => $names[$command->created_by]] : null,
        ];
    }

    /**
     * Commands as the API shows them, with their authors' names.
     *
     * @param  iterable<DeviceCommand>  $commands
     * @return list<array<string, mixed>>
     */
    public static function listApi(iterable $commands): array
    {
        $commands = collect($commands);
        $names = DB::table('users')->whereIn('id', $commands->pluck('created_by')->filter()->unique()->values())->pluck('name', 'id')->all();

        return $commands->map(static fn (DeviceCommand $c): array => self::toApi($c, $names))->values()->all();
    }
}

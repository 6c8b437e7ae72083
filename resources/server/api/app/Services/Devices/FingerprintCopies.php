<?php

namespace App\Services\Devices;

use App\Models\Device;
use App\Models\DeviceUser;

/**
 * Copies of fingerprints between a gym's terminals, when the gym shares
 * them: each template goes to every other terminal of the gym as a
 * copy_fingerprint command, after an add_user command when that terminal
 * does not hold the person yet. A copy the terminal already holds, or
 * that is already queued, is not queued again (so a terminal reporting a
 * copy it received does not send it back).
 */
final class FingerprintCopies
{
    public function __construct(private DeviceCommands $commands)
    {
    }

    /** One finger of a person to the gym's other terminals; answers the commands queued. */
    public function spread(Device $from, DeviceUser $user, int $finger, ?int $by = null): int
    {
        $template = $user->templates[$finger] ?? $user->templates[(string) $finger] ?? null;
        if ($template === null) {
            return 0;
        }
        $queued = 0;
        $targets = Device::query()->where('gym_id', $from->gym_id)->where('id', '<>', $from->id)->orderBy('name')->get();
        foreach ($targets as $target) {
            $held = DeviceUser::query()->where('gym_id', $from->gym_id)->where('device_id', $target->id)->where('pin', $user->pin)->first();
            if ($held !== null && (($held->templates[$finger] ?? $held->templates[(string) $finger] ?? null)['template'] ?? null) === $template['template']) {
                continue;
            }
            $text = DeviceCommands::templateText($user->pin, $finger, $template);
            if ($this->commands->isOpen($target, 'copy_fingerprint', $user->pin, $text)) {
                continue;
            }
            if ($held === null && ! $this->commands->isOpen($target, 'add_user', $user->pin)) {
                $this->commands->addUser($target, $user->pin, $user->name, $by);
                $queued++;
            }
            $this->commands->queue($target, 'copy_fingerprint', $user->pin, $text, $by);
            $queued++;
        }

        return $queued;
    }

    /** Every fingerprint the terminal holds to the gym's other terminals; answers the commands queued. */
    public function copyAll(Device $from, ?int $by = null): int
    {
        $queued = 0;
        DeviceUser::query()->where('gym_id', $from->gym_id)->where('device_id', $from->id)->where('fingerprints', '>', 0)
            ->orderBy('pin')->each(function (DeviceUser $user) use ($from, $by, &$queued): void {
                foreach (array_keys($user->templates ?? []) as $finger) {
                    $queued += $this->spread($from, $user, (int) $finger, $by);
                }
            });

        return $queued;
    }
}

<?php

namespace App\Services\Editor;

use App\Exceptions\ApiException;
use App\Models\EditorDevice;
use App\Models\Gym;
use App\Models\User;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * A gym's editor device: the one desk allowed to change members,
 * memberships and debts while it cannot reach the server; it sends those
 * changes later. Desks name themselves with the X-Desk-Device header. That
 * id only says which desk speaks; what the user may do still comes from
 * their token and role.
 *
 * The editor device sends a heartbeat every few seconds with the number of
 * changes it has not sent yet (`pending`); it is online while its last
 * heartbeat is at most ONLINE_SECONDS old and it did not close. A heartbeat
 * with `release` and nothing pending says it closed with everything sent
 * (`released`).
 *
 * What the other desks may do, decided here and nowhere else:
 * - others_can_edit (change and remove members) while the editor device is
 *   online: their change reaches the server at once and the editor learns
 *   it from there;
 * - others_can_add (check-ins, payments, registrations) while it is online,
 *   or when it closed with everything sent, since nothing of its own can
 *   then conflict with what they add;
 * - without an editor device, both: every desk edits while it is online.
 *
 * Taking the claim to another desk, or clearing it, is refused with
 * "editor_busy" while the editor device may hold changes it has not sent:
 * it did not close and it has pending changes or is offline (its count may
 * be stale). `force` goes ahead anyway; its unsent changes will then be
 * refused when it reconnects.
 */
class EditorDevices
{
    public const ONLINE_SECONDS = 60;

    /** @return array<string, mixed> the gym's editor status as seen by the desk */
    public function status(Gym $gym, ?string $deskId): array
    {
        return $this->answer($this->current($gym), $deskId);
    }

    /**
     * Names the desk the gym's editor device. The editor device claiming
     * again only changes its name.
     *
     * @return array<string, mixed>
     */
    public function claim(Gym $gym, User $user, string $deskId, string $name, bool $force): array
    {
        return DB::transaction(function () use ($gym, $user, $deskId, $name, $force): array {
            $device = $this->current($gym, true);
            if ($device !== null && $device->device_id === $deskId) {
                $device->device_name = $name;
                $device->save();

                return $this->answer($device, $deskId);
            }
            if ($device !== null && ! $force && $this->mayHoldUnsent($device)) {
                throw $this->busy($device, $deskId);
            }

            $now = Carbon::now();
            $device ??= new EditorDevice(['gym_id' => $gym->id]);
            $device->fill([
                'device_id' => $deskId,
                'device_name' => $name,
                'claimed_by' => $user->id,
                'claimed_at' => $now,
                'seen_at' => $now,
                'pending' => 0,
                'released' => false,
            ])->save();

            return $this->answer($device, $deskId);
        });
    }

    /** @return array<string, mixed> the status without an editor device */
    public function clear(Gym $gym, ?string $deskId, bool $force): array
    {
        return DB::transaction(function () use ($gym, $deskId, $force): array {
            $device = $this->current($gym, true);
            if ($device !== null) {
                if (! $force && $this->mayHoldUnsent($device)) {
                    throw $this->busy($device, $deskId);
                }
                $device->delete();
            }

            return $this->answer(null, $deskId);
        });
    }

    /**
     * The editor device's sign of life. A desk that is not (or no longer)
     * the editor device is told so with "not_editor_device".
     *
     * @return array<string, mixed>
     */
    public function heartbeat(Gym $gym, string $deskId, int $pending, bool $release): array
    {
        return DB::transaction(function () use ($gym, $deskId, $pending, $release): array {
            $device = $this->current($gym, true);
            if ($device === null || $device->device_id !== $deskId) {
                throw new ApiException(409, 'not_editor_device', __('editor.not_editor_device'), [], $this->answer($device, $deskId));
            }
            $device->fill([
                'seen_at' => Carbon::now(),
                'pending' => $pending,
                'released' => $release && $pending === 0,
            ])->save();

            return $this->answer($device, $deskId);
        });
    }

    private function current(Gym $gym, bool $forUpdate = false): ?EditorDevice
    {
        return EditorDevice::query()->where('gym_id', $gym->id)->when($forUpdate, fn ($q) => $q->lockForUpdate())->first();
    }

    private function online(EditorDevice $device): bool
    {
        return ! $device->released
            && $device->seen_at !== null
            && $device->seen_at->greaterThanOrEqualTo(Carbon::now()->subSeconds(self::ONLINE_SECONDS));
    }

    /** Whether the device may have changes the server has not received yet. */
    private function mayHoldUnsent(EditorDevice $device): bool
    {
        return ! $device->released && ($device->pending > 0 || ! $this->online($device));
    }

    private function busy(EditorDevice $device, ?string $deskId): ApiException
    {
        return new ApiException(409, 'editor_busy', __('editor.busy', ['device' => $device->device_name]), [], $this->answer($device, $deskId));
    }

    /** @return array<string, mixed> */
    private function answer(?EditorDevice $device, ?string $deskId): array
    {
        if ($device === null) {
            return [
                'configured' => false,
                'this_device' => false,
                'device_name' => null,
                'online' => false,
                'released' => false,
                'seen_at' => null,
                'claimed_at' => null,
                'user' => null,
                'pending' => 0,
                'others_can_edit' => true,
                'others_can_add' => true,
            ];
        }
        $online = $this->online($device);
        $released = (bool) $device->released;
        $claimer = $device->claimed_by !== null ? User::query()->find($device->claimed_by) : null;

        return [
            'configured' => true,
            'this_device' => $deskId !== null && $device->device_id === $deskId,
            'device_name' => $device->device_name,
            'online' => $online,
            'released' => $released,
            'seen_at' => $device->seen_at?->toIso8601ZuluString(),
            'claimed_at' => $device->claimed_at?->toIso8601ZuluString(),
            'user' => $claimer !== null ? ['name' => $claimer->name] : null,
            'pending' => (int) $device->pending,
            'others_can_edit' => $online,
            'others_can_add' => $online || ($released && (int) $device->pending === 0),
        ];
    }
}

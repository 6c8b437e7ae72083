<?php

namespace App\Http\Controllers;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Move\GymExport;
use App\Move\MoveTables;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\Hash;
use Illuminate\Support\Facades\Storage;
use Symfony\Component\HttpFoundation\BinaryFileResponse;
use Symfony\Component\HttpFoundation\StreamedResponse;

/**
 * The hosted service's side of moving a gym onto a gym PC; only its owner
 * may move it, and only once.
 *
 *   GET  /gyms/{g}/move/export  the export (App\Move\GymExport), NDJSON
 *   GET  /gyms/{g}/move/file    one stored file named by the export: disk, path, sig
 *   POST /gyms/{g}/move/finish  {password, copied_at, server_url}: marks the gym moved
 *
 * On a gym PC these routes answer 404.
 */
class GymMoveController
{
    public function export(Request $request, int $gym): StreamedResponse
    {
        $this->gymToMove($request, $gym);
        $export = new GymExport($gym);

        return response()->stream(static function () use ($export): void {
            $export->write(static function (string $line): void {
                echo $line;
            });
        }, 200, ['Content-Type' => 'application/x-ndjson; charset=utf-8', 'Cache-Control' => 'no-store']);
    }

    public function file(Request $request, int $gym): BinaryFileResponse
    {
        $this->gymToMove($request, $gym);
        $disk = (string) $request->query('disk', '');
        $path = (string) $request->query('path', '');
        $sig = (string) $request->query('sig', '');
        if (! hash_equals(MoveTables::sign($gym, $disk, $path), $sig)) {
            throw new ApiException(403, 'bad_signature', __('messages.move.bad_signature'));
        }
        if (! MoveTables::safeDisk($disk) || ! MoveTables::safePath($path) || ! Storage::disk($disk)->exists($path)) {
            throw new ApiException(404, 'not_found', __('messages.move.file_gone'));
        }

        return response()->file(Storage::disk($disk)->path($path), ['Content-Type' => 'application/octet-stream']);
    }

    public function finish(Request $request, int $gym): JsonResponse
    {
        $model = $this->gymToMove($request, $gym);
        $data = $request->validate([
            'password' => ['required', 'string'],
            'copied_at' => ['required', 'string'],
            'server_url' => ['nullable', 'string', 'max:255', 'regex:/^https:\/\/[^\s\/]+$/'],
        ]);
        if (! Hash::check($data['password'], (string) $request->user()->password)) {
            throw new ApiException(422, 'validation_failed', __('messages.move.wrong_password'), ['password' => [__('messages.move.wrong_password')]]);
        }
        try {
            $copiedAt = Carbon::parse($data['copied_at']);
        } catch (\Throwable) {
            throw new ApiException(422, 'validation_failed', __('messages.move.bad_copy_time'), ['copied_at' => [__('messages.move.bad_copy_time')]]);
        }
        $lastChange = (new GymExport($gym))->lastChange();
        if ($lastChange !== null && Carbon::parse($lastChange, config('app.timezone'))->greaterThan($copiedAt)) {
            throw new ApiException(409, 'move_changed', __('messages.move.changed'));
        }

        $now = Carbon::now();
        $model->forceFill(['moved_at' => $now->format('Y-m-d H:i:s'), 'moved_to' => $data['server_url'] ?? null])->save();

        return response()->json(['data' => [
            'moved_at' => $now->copy()->utc()->format('Y-m-d\TH:i:s\Z'),
            'server_url' => $model->moved_to,
        ]]);
    }

    private function gymToMove(Request $request, int $gym): Gym
    {
        if (config('tarvo.server') !== 'hosted') {
            throw new ApiException(404, 'not_found', __('messages.http.404'));
        }
        $model = Gym::query()->find($gym);
        $owner = $model !== null && GymStaff::query()
            ->where('gym_id', $gym)->where('user_id', $request->user()->id)->where('role', 'owner')->exists();
        if (! $owner) {
            throw new ApiException(403, 'forbidden', __('messages.move.owner_only'));
        }
        if ($model->moved_at !== null) {
            throw new ApiException(409, 'gym_moved', __('messages.move.already_moved'));
        }

        return $model;
    }
}

<?php

namespace App\Http\Controllers;

use App\Models\Gym;
use Illuminate\Database\QueryException;
use Illuminate\Http\JsonResponse;

/**
 * The probes by which clients recognise a Tarvo server: GET /api/health
 * ({app, server, version, now}) and GET /api/v1/server ({data: {app, server,
 * version, gym: {name}}}). "server" is "gym-pc" on a gym's PC and "hosted"
 * on the hosted service. The gym named is, on a gym's PC, the gym it
 * serves; elsewhere, and before a gym is stored, "tarvo.gym_name".
 */
class ServerController
{
    public function health(): JsonResponse
    {
        return response()->json([
            'app' => 'tarvo',
            'server' => config('tarvo.server'),
            'version' => config('tarvo.version'),
            'now' => (int) floor(microtime(true) * 1000),
        ])->header('Cache-Control', 'no-store');
    }

    public function show(): JsonResponse
    {
        return response()->json([
            'data' => [
                'app' => 'tarvo',
                'server' => config('tarvo.server'),
                'version' => config('tarvo.version'),
                'gym' => [
                    'name' => $this->gymName(),
                ],
            ],
        ]);
    }

    private function gymName(): string
    {
        if (config('tarvo.server') === 'gym-pc') {
            try {
                $name = Gym::query()->orderBy('id')->value('name');
            } catch (QueryException) {
                // Not migrated yet.
                $name = null;
            }
            if (is_string($name) && $name !== '') {
                return $name;
            }
        }

        return (string) config('tarvo.gym_name');
    }
}

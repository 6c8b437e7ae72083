<?php

namespace App\Http\Controllers;

use Illuminate\Http\JsonResponse;

/**
 * The probes by which clients recognise a Tarvo server: GET /api/health
 * ({app, server, version, now}) and GET /api/v1/server ({data: {app, server,
 * version, gym: {name}}}). "server" is "gym-pc" on a gym's PC and "hosted"
 * on the hosted service.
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
                    'name' => config('tarvo.gym_name'),
                ],
            ],
        ]);
    }
}

<?php

return [

    'default' => env('FILESYSTEM_DISK', 'local'),

    'disks' => [

        'local' => [
            'driver' => 'local',
            'root' => storage_path('app/private'),
        ],

        // Files anyone may fetch; the gym PC's gateway serves this folder
        // under /storage/.
        'public' => [
            'driver' => 'local',
            'root' => storage_path('app/public'),
            'url' => rtrim((string) env('APP_URL', 'http://127.0.0.1:47620'), '/') . '/storage',
            'visibility' => 'public',
        ],

    ],

];

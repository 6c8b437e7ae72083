<?php

return [

    // Which server this process is: "gym-pc" when the gym's front-desk PC
    // runs it for its gym (TARVO_GYM_PC=1), else "hosted" (the gym's hosted
    // service).
    'server' => (string) env('TARVO_GYM_PC', '') === '1' ? 'gym-pc' : 'hosted',

    'version' => env('TARVO_SERVER_VERSION', '1.11.2'),

    // Name given in the server probe until the gym's own profile is stored.
    'gym_name' => env('TARVO_GYM_NAME', env('APP_NAME', 'Tarvo')),

    // Origins allowed to call the API from a browser or the desktop web view,
    // separated by commas; "*" allows every origin (bearer-token clients).
    'cors_origins' => array_values(array_filter(array_map(
        'trim',
        explode(',', (string) env('CORS_ALLOWED_ORIGINS', '*'))
    ), 'strlen')),

];

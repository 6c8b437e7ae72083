<?php

return [

    // Addresses whose X-Forwarded-* headers are believed, separated by
    // commas; on the gym PC that is its own gateway on 127.0.0.1.
    'proxies' => env('TRUSTED_PROXIES'),

];

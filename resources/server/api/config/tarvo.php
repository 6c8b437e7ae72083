<?php

$list = static fn (string $text): array => array_values(array_filter(array_map('trim', explode(',', $text)), 'strlen'));

// "host" or "host:port" of an absolute http(s) URL, lower case, or null.
$hostOf = static function (string $url): ?string {
    $parts = parse_url($url);
    if (! is_array($parts) || ! in_array(strtolower($parts['scheme'] ?? ''), ['http', 'https'], true) || ($parts['host'] ?? '') === '') {
        return null;
    }

    return strtolower($parts['host']) . (isset($parts['port']) ? ':' . $parts['port'] : '');
};

$corsOrigins = $list((string) env('CORS_ALLOWED_ORIGINS', '*'));

$stateful = env('SANCTUM_STATEFUL_DOMAINS');
$statefulHosts = $stateful !== null
    ? array_map('strtolower', $list((string) $stateful))
    : array_values(array_unique(array_filter(array_map($hostOf, [(string) env('APP_URL', 'http://127.0.0.1:47620'), ...$corsOrigins]))));

return [

    // Which server this process is: "gym-pc" when the gym's front-desk PC
    // runs it for its gym (TARVO_GYM_PC=1), else "hosted" (the gym's hosted
    // service).
    'server' => (string) env('TARVO_GYM_PC', '') === '1' ? 'gym-pc' : 'hosted',

    // On a gym PC: the secret the PC's gateway made for this start and sends
    // with every request it passes on (X-Tarvo-Gateway). Forwarding headers
    // are believed only on requests that carry it; empty: never.
    'gateway_secret' => (string) env('TARVO_GATEWAY_SECRET', ''),

    // Languages the answers are written in (resources/lang), and the one
    // given to a request that asks for none of them.
    'locales' => ['fr', 'ar', 'en'],

    'default_locale' => 'fr',

    'version' => env('TARVO_SERVER_VERSION', '1.11.2'),

    // Name given in the server probe until the gym's own profile is stored.
    'gym_name' => env('TARVO_GYM_NAME', env('APP_NAME', 'Tarvo')),

    // Origins allowed to call the API from a browser or the desktop web view,
    // separated by commas; "*" allows every origin (bearer-token clients;
    // a browser session needs its origin listed). The desktop program's own
    // page origin is always allowed.
    'cors_origins' => $corsOrigins,

    'shell_origin' => 'tarvo://localhost',

    // Request headers a cross-origin page may send.
    'cors_headers' => [
        'Accept',
        'Accept-Language',
        'Authorization',
        'Content-Type',
        'Idempotency-Key',
        'X-Corvel-Desktop',
        'X-CSRF-TOKEN',
        'X-Desk-Device',
        'X-Desk-Replay',
        'X-Requested-With',
        'X-XSRF-TOKEN',
    ],

    // Answer headers a cross-origin page may read.
    'cors_exposed_headers' => ['Idempotent-Replayed', 'Retry-After'],

    // Hosts ("host" or "host:port", as in the Origin or Referer of a
    // request) of the browser pages whose requests use a cookie session with
    // CSRF protection. SANCTUM_STATEFUL_DOMAINS (comma-separated) sets them;
    // without it they are the hosts of APP_URL and of the listed CORS origins.
    'stateful_hosts' => $statefulHosts,

    // Oldest desktop program (X-Corvel-Desktop) the API still serves; older
    // ones are answered 426.
    'min_desktop_version' => (string) env('TARVO_MIN_DESKTOP_VERSION', '1.11.0'),

    // Days a bearer token lives; empty or 0: until signed out.
    'token_ttl_days' => ((int) env('TARVO_TOKEN_TTL_DAYS', 0)) ?: null,

    'idempotency' => [
        // A claim on a key not finished within this time counts as
        // abandoned (its worker died) and may be taken over.
        'lease_seconds' => 60,
        // Finished answers are kept this long for replays.
        'retention_hours' => 24 * 30,
    ],

];

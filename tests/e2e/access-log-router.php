<?php

/*
 * Router script for PHP's built-in web server in the end-to-end tests: routes
 * exactly like the server package's own router (TARVO_PACKAGE_ROUTER) and
 * appends one JSON line per request to TARVO_ACCESS_LOG once it is answered:
 * arrival time, method, path, status and the request headers the tests check.
 */

$line = [
    'time' => microtime(true),
    'port' => (int) ($_SERVER['SERVER_PORT'] ?? 0),
    'method' => (string) ($_SERVER['REQUEST_METHOD'] ?? ''),
    'path' => (string) parse_url((string) ($_SERVER['REQUEST_URI'] ?? '/'), PHP_URL_PATH),
    'authorization' => $_SERVER['HTTP_AUTHORIZATION'] ?? null,
    'origin' => $_SERVER['HTTP_ORIGIN'] ?? null,
    'language' => $_SERVER['HTTP_ACCEPT_LANGUAGE'] ?? null,
    'desktop' => $_SERVER['HTTP_X_CORVEL_DESKTOP'] ?? null,
];

register_shutdown_function(static function () use ($line): void {
    $line['status'] = http_response_code();
    file_put_contents((string) getenv('TARVO_ACCESS_LOG'), json_encode($line)."\n", FILE_APPEND | LOCK_EX);
});

return require (string) getenv('TARVO_PACKAGE_ROUTER');

<?php

/*
 * Router script for PHP's built-in web server:
 *   php -S 127.0.0.1:PORT -t <api>/public <this file>
 *
 * A request for a plain file under the document root is left to the built-in
 * server (it answers with the file). Everything else reaches the
 * application's front controller, including paths with "..", hidden names,
 * PHP sources and NUL bytes, so that nothing outside the document root and
 * no script other than index.php can be reached.
 */

$root = rtrim((string) ($_SERVER['DOCUMENT_ROOT'] ?? getcwd()), '/\\');
$path = parse_url((string) ($_SERVER['REQUEST_URI'] ?? '/'), PHP_URL_PATH);
$path = is_string($path) ? rawurldecode($path) : '/';

$servesFile = static function (string $root, string $path): bool {
    if ($path === '/' || str_contains($path, "\0") || str_contains($path, '\\')) {
        return false;
    }
    foreach (explode('/', $path) as $part) {
        if ($part === '..' || ($part !== '' && $part[0] === '.')) {
            return false;
        }
    }
    if (str_ends_with(strtolower($path), '.php')) {
        return false;
    }

    return is_file($root.$path);
};

if ($servesFile($root, $path)) {
    return false;
}

$_SERVER['SCRIPT_FILENAME'] = $root.DIRECTORY_SEPARATOR.'index.php';
$_SERVER['SCRIPT_NAME'] = '/index.php';
$_SERVER['PHP_SELF'] = '/index.php';

require $root.DIRECTORY_SEPARATOR.'index.php';

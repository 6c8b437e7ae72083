<?php

/*
 * Test start-up: class loading, a private storage and framework-cache folder
 * for the in-process application (so that the source tree stays clean), and
 * a server package built with tools/make-php-runtime.sh into a temporary
 * folder (named by TARVO_TEST_PACKAGE), which the package tests run as
 * separate processes and may change.
 */

require __DIR__ . '/../vendor/autoload.php';
// Model factories' fake data (Debian's php-faker); tests only, never the package.
require_once 'Faker/autoload.php';

spl_autoload_register(static function (string $class): void {
    if (str_starts_with($class, 'Tests\\')) {
        $file = __DIR__ . '/' . str_replace('\\', '/', substr($class, 6)) . '.php';
        if (is_file($file)) {
            require $file;
        }
    }
});

use Tests\Support\Env;
use Tests\Support\Files;

// Values from phpunit.xml also win over the same names in the shell's environment.
foreach ($_ENV as $name => $value) {
    $_SERVER[$name] = $value;
}

$scratch = Files::tempDir('tarvo-phpunit-');
register_shutdown_function(static fn () => Files::remove($scratch));

foreach (['framework/cache/data', 'framework/sessions', 'framework/views', 'logs'] as $folder) {
    mkdir("$scratch/storage/$folder", 0777, true);
}
mkdir("$scratch/cache");
Env::set('LARAVEL_STORAGE_PATH', "$scratch/storage");
foreach (['PACKAGES' => 'packages', 'SERVICES' => 'services', 'CONFIG' => 'config', 'ROUTES' => 'routes-v7', 'EVENTS' => 'events'] as $key => $file) {
    Env::set("APP_{$key}_CACHE", "$scratch/cache/$file.php");
}

$package = "$scratch/server";
$script = dirname(__DIR__, 4) . '/tools/make-php-runtime.sh';
exec(escapeshellarg($script) . ' ' . escapeshellarg($package) . ' 2>&1', $output, $code);
if ($code !== 0) {
    fwrite(STDERR, "building the server package failed:\n" . implode("\n", $output) . "\n");
    exit(1);
}
Env::set('TARVO_TEST_PACKAGE', $package);

<?php

/*
 * Class loading for a system that provides the Laravel framework as
 * distribution packages (Debian's php-laravel-framework, found on the include
 * path) instead of a composer vendor tree. The application's own namespaces
 * are mapped to its folders as composer.json declares them.
 */

$framework = stream_resolve_include_path('Illuminate/autoload.php');
if ($framework === false) {
    throw new RuntimeException('The Laravel framework (Illuminate/autoload.php) is not on the PHP include path.');
}
require_once $framework;

spl_autoload_register(static function (string $class): void {
    static $roots = null;
    $roots ??= [
        'App\\' => dirname(__DIR__).'/app/',
        'Database\\Seeders\\' => dirname(__DIR__).'/database/seeders/',
        'Database\\Factories\\' => dirname(__DIR__).'/database/factories/',
    ];

    foreach ($roots as $prefix => $folder) {
        if (strncmp($class, $prefix, strlen($prefix)) === 0) {
            $file = $folder.str_replace('\\', '/', substr($class, strlen($prefix))).'.php';
            if (is_file($file)) {
                require $file;
            }

            return;
        }
    }
});

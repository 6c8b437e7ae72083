<?php

namespace Tests\Support;

/**
 * Sets or removes a variable where the framework looks for it ($_SERVER,
 * $_ENV and the process environment).
 */
final class Env
{
    public static function set(string $name, ?string $value): void
    {
        if ($value === null) {
            unset($_SERVER[$name], $_ENV[$name]);
            putenv($name);

            return;
        }
        $_SERVER[$name] = $_ENV[$name] = $value;
        putenv("$name=$value");
    }
}

<?php

namespace Tests\Support;

use RuntimeException;

/**
 * Runs the built server package the way the desktop program does on a gym
 * PC: its php/php with the three -d options, the server's environment
 * (database, storage and framework cache files in a fresh data folder, the
 * cache paths relative to the api folder) and the api folder or its public
 * folder as the working folder.
 */
final class GymPc
{
    public readonly string $php;

    public readonly string $api;

    public readonly string $data;

    private function __construct(public readonly string $package, string $data)
    {
        $this->php = $package . '/php/php';
        $this->api = $package . '/api';
        $this->data = $data;
    }

    /** A fresh data folder prepared as the host prepares it before the first PHP run. */
    public static function create(): self
    {
        $package = getenv('TARVO_TEST_PACKAGE');
        if (! is_string($package) || ! is_file($package . '/php/php')) {
            throw new RuntimeException('TARVO_TEST_PACKAGE does not name a built server package');
        }
        $pc = new self($package, Files::tempDir('tarvo-data-'));
        foreach (['app/public', 'app/private', 'framework/cache/data', 'framework/sessions', 'framework/views', 'logs'] as $folder) {
            mkdir($pc->data . '/storage/' . $folder, 0777, true);
        }
        mkdir($pc->data . '/cache');
        file_put_contents($pc->data . '/app.key', 'base64:' . base64_encode(random_bytes(32)));

        return $pc;
    }

    public function remove(): void
    {
        Files::remove($this->data);
    }

    public function database(): string
    {
        return $this->data . '/tarvo.sqlite';
    }

    /** @return array<string, string> */
    public function environment(): array
    {
        $env = [
            'PATH' => (string) getenv('PATH'),
            'HOME' => (string) getenv('HOME'),
            'PHPRC' => dirname($this->php),
            'APP_NAME' => 'Tarvo',
            'APP_ENV' => 'production',
            'APP_DEBUG' => 'false',
            'APP_KEY' => trim((string) @file_get_contents($this->data . '/app.key')),
            'APP_URL' => 'http://127.0.0.1:47620',
            'APP_TIMEZONE' => 'Africa/Algiers',
            'LOG_CHANNEL' => 'daily',
            'LOG_LEVEL' => 'warning',
            'DB_CONNECTION' => 'sqlite',
            'DB_DATABASE' => $this->database(),
            'DB_FOREIGN_KEYS' => 'true',
            'DB_BUSY_TIMEOUT' => '15000',
            'DB_JOURNAL_MODE' => 'wal',
            'DB_SYNCHRONOUS' => 'normal',
            'DB_TRANSACTION_MODE' => 'IMMEDIATE',
            'SESSION_DRIVER' => 'file',
            'CACHE_STORE' => 'file',
            'QUEUE_CONNECTION' => 'database',
            'FILESYSTEM_DISK' => 'local',
            'BROADCAST_CONNECTION' => 'log',
            'MAIL_MAILER' => 'log',
            'LARAVEL_STORAGE_PATH' => $this->data . '/storage',
            'TRUSTED_PROXIES' => '127.0.0.1',
            'SANCTUM_STATEFUL_DOMAINS' => 'stateful.tarvo.invalid',
            'TARVO_GYM_PC' => '1',
        ];
        $cache = self::relativePath($this->api, $this->data . '/cache');
        foreach (['PACKAGES' => 'packages.php', 'SERVICES' => 'services.php', 'CONFIG' => 'config.php', 'ROUTES' => 'routes-v7.php', 'EVENTS' => 'events.php'] as $key => $file) {
            $env["APP_{$key}_CACHE"] = $cache . '/' . $file;
        }

        return $env;
    }

    /**
     * @param  list<string>  $args
     * @return list<string>
     */
    public function command(array $args): array
    {
        $dir = dirname($this->php);

        return [
            $this->php,
            '-dextension_dir=' . $dir . '/ext',
            '-dcurl.cainfo=' . $dir . '/cacert.pem',
            '-dopenssl.cafile=' . $dir . '/cacert.pem',
            ...$args,
        ];
    }

    /** @param  list<string>  $args */
    public function run(array $args, ?string $cwd = null, array $env = []): ProcessResult
    {
        return ProcessResult::run($this->command($args), $cwd ?? $this->api, $env + $this->environment());
    }

    public function artisan(string ...$args): ProcessResult
    {
        return $this->run(['artisan', ...$args, '--no-interaction']);
    }

    /**
     * Starts a built-in web server worker with the router script on the
     * port; $env changes the environment (null removes a variable).
     *
     * @param  array<string, ?string>  $env
     */
    public function startWorker(int $port, array $env = []): Worker
    {
        $command = $this->command([
            '-S', '127.0.0.1:' . $port,
            '-t', $this->api . '/public',
            $this->api . '/vendor/laravel/framework/src/Illuminate/Foundation/resources/server.php',
        ]);

        $environment = array_filter(array_replace($this->environment(), $env), 'is_string');

        return Worker::start($command, $this->api . '/public', $environment, $port);
    }

    /** A loopback port that was free a moment ago, chosen by the system. */
    public static function freePort(): int
    {
        $server = stream_socket_server('tcp://127.0.0.1:0', $errno, $error);
        if ($server === false) {
            throw new RuntimeException("no free port: $error");
        }
        $name = stream_socket_get_name($server, false);
        fclose($server);

        return (int) substr($name, strrpos($name, ':') + 1);
    }

    /** The path of $to relative to $from, both absolute, as the host computes it. */
    public static function relativePath(string $from, string $to): string
    {
        $a = array_values(array_filter(explode('/', $from), 'strlen'));
        $b = array_values(array_filter(explode('/', $to), 'strlen'));
        $common = 0;
        while ($common < count($a) && $common < count($b) && $a[$common] === $b[$common]) {
            $common++;
        }

        return implode('/', [...array_fill(0, count($a) - $common, '..'), ...array_slice($b, $common)]);
    }
}

<?php

namespace Tests\Support;

use RuntimeException;

/**
 * A running built-in web server worker and a minimal HTTP/1.1 client for it
 * that sends request lines exactly as given (no normalisation of the path).
 */
final class Worker
{
    /** @param resource $process */
    private function __construct(private $process, public readonly int $port, private string $log)
    {
    }

    /**
     * @param  list<string>  $command
     * @param  array<string, string>  $env
     */
    public static function start(array $command, string $cwd, array $env, int $port): self
    {
        $log = tempnam(sys_get_temp_dir(), 'tarvo-worker-');
        $process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['file', $log, 'w'], 2 => ['file', $log, 'a']], $pipes, $cwd, $env);
        if (! is_resource($process)) {
            throw new RuntimeException('cannot start the worker');
        }
        $worker = new self($process, $port, $log);
        $deadline = microtime(true) + 15.0;
        while (! $worker->accepts()) {
            if (! proc_get_status($process)['running'] || microtime(true) > $deadline) {
                $output = (string) file_get_contents($log);
                $worker->stop();
                throw new RuntimeException("the worker did not start on port $port:\n$output");
            }
            usleep(100000);
        }

        return $worker;
    }

    public function accepts(): bool
    {
        $socket = @stream_socket_client('tcp://127.0.0.1:' . $this->port, $errno, $error, 0.3);
        if ($socket === false) {
            return false;
        }
        fclose($socket);

        return true;
    }

    /** Terminates the worker process and waits for it. */
    public function stop(): void
    {
        if (is_resource($this->process)) {
            proc_terminate($this->process);
            proc_close($this->process);
        }
        @unlink($this->log);
    }

    /**
     * @param  array<string, string>  $headers
     * @return array{status: int, version: string, headers: array<string, string>, cookies: list<string>, body: string}
     */
    public function request(string $method, string $target, array $headers = [], ?string $body = null): array
    {
        return self::receive($this->send($method, $target, $headers, $body));
    }

    /**
     * Sends all requests before reading any answer, so that workers run
     * them at the same time; answers come in the order of the requests.
     *
     * @param  list<array{0: Worker, 1: string, 2: string, 3: array<string, string>, 4: ?string}>  $requests
     * @return list<array{status: int, version: string, headers: array<string, string>, cookies: list<string>, body: string}>
     */
    public static function requestAll(array $requests): array
    {
        $sockets = array_map(static fn (array $r) => $r[0]->send($r[1], $r[2], $r[3], $r[4]), $requests);

        return array_map(static fn ($socket) => self::receive($socket), $sockets);
    }

    /**
     * @param  array<string, string>  $headers
     * @return resource
     */
    private function send(string $method, string $target, array $headers, ?string $body)
    {
        $socket = stream_socket_client('tcp://127.0.0.1:' . $this->port, $errno, $error, 5.0);
        if ($socket === false) {
            throw new RuntimeException("cannot connect: $error");
        }
        stream_set_timeout($socket, 15);
        $head = "$method $target HTTP/1.1\r\nHost: 127.0.0.1:{$this->port}\r\nConnection: close\r\n";
        if ($body !== null) {
            $head .= 'Content-Length: ' . strlen($body) . "\r\n";
        }
        foreach ($headers as $name => $value) {
            $head .= "$name: $value\r\n";
        }
        fwrite($socket, $head . "\r\n" . ($body ?? ''));

        return $socket;
    }

    /**
     * @param  resource  $socket
     * @return array{status: int, version: string, headers: array<string, string>, cookies: list<string>, body: string}
     */
    private static function receive($socket): array
    {
        $raw = stream_get_contents($socket);
        fclose($socket);

        [$top, $body] = array_pad(explode("\r\n\r\n", (string) $raw, 2), 2, '');
        $lines = explode("\r\n", $top);
        if (! preg_match('#^(HTTP/\d\.\d) (\d{3})#', array_shift($lines), $m)) {
            throw new RuntimeException('not an HTTP answer: ' . substr((string) $raw, 0, 200));
        }
        $parsed = [];
        $cookies = [];
        foreach ($lines as $line) {
            [$name, $value] = array_pad(explode(':', $line, 2), 2, '');
            $name = strtolower(trim($name));
            $parsed[$name] = trim($value);
            if ($name === 'set-cookie') {
                $cookies[] = trim($value);
            }
        }

        return ['status' => (int) $m[2], 'version' => $m[1], 'headers' => $parsed, 'cookies' => $cookies, 'body' => $body];
    }
}

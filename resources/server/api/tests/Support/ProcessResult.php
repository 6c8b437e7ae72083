<?php

namespace Tests\Support;

use RuntimeException;

/**
 * The outcome of a process run to its end: exit code, standard output and
 * standard error. A run that exceeds its time limit is killed and fails.
 */
final class ProcessResult
{
    private function __construct(
        public readonly int $code,
        public readonly string $stdout,
        public readonly string $stderr,
    ) {
    }

    /**
     * @param  list<string>  $command
     * @param  array<string, string>  $env
     */
    public static function run(array $command, string $cwd, array $env, float $limitSeconds = 60.0): self
    {
        $process = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, $cwd, $env);
        if (! is_resource($process)) {
            throw new RuntimeException('cannot start ' . $command[0]);
        }
        stream_set_blocking($pipes[1], false);
        stream_set_blocking($pipes[2], false);
        $out = ['', ''];
        $deadline = microtime(true) + $limitSeconds;
        $open = [1 => $pipes[1], 2 => $pipes[2]];
        while ($open !== []) {
            if (microtime(true) > $deadline) {
                proc_terminate($process, 9);
                proc_close($process);
                throw new RuntimeException('timed out: ' . implode(' ', $command));
            }
            $read = array_values($open);
            $write = $except = null;
            if (stream_select($read, $write, $except, 0, 200000) === false) {
                break;
            }
            foreach ($open as $index => $pipe) {
                $chunk = fread($pipe, 65536);
                if ($chunk !== false && $chunk !== '') {
                    $out[$index - 1] .= $chunk;
                } elseif (feof($pipe)) {
                    fclose($pipe);
                    unset($open[$index]);
                }
            }
        }
        $code = proc_close($process);

        return new self($code, $out[0], $out[1]);
    }

    public function output(): string
    {
        return $this->stdout . $this->stderr;
    }
}

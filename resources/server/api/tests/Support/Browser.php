<?php

namespace Tests\Support;

/**
 * A browser page on another origin calling the API with cookies, as the web
 * application does in a plain browser: it keeps the cookies the server sets,
 * sends its Origin, and on writes echoes the XSRF-TOKEN cookie in
 * X-XSRF-TOKEN.
 */
final class Browser
{
    /** @var array<string, string> */
    public array $cookies = [];

    /** @var array<string, array<string, string>> attributes of each cookie as last set, lower-case names */
    public array $attributes = [];

    public function __construct(private Worker $worker, private string $origin)
    {
    }

    /**
     * @param  array<string, mixed>|null  $json
     * @return array{status: int, headers: array<string, string>, cookies: list<string>, body: string, json: mixed}
     */
    public function send(string $method, string $path, ?array $json = null, bool $xsrf = true): array
    {
        $headers = ['Accept' => 'application/json', 'X-Requested-With' => 'XMLHttpRequest', 'Origin' => $this->origin];
        if ($this->cookies !== []) {
            $headers['Cookie'] = implode('; ', array_map(static fn ($name, $value) => "$name=$value", array_keys($this->cookies), $this->cookies));
        }
        if ($xsrf && $method !== 'GET' && isset($this->cookies['XSRF-TOKEN'])) {
            $headers['X-XSRF-TOKEN'] = rawurldecode($this->cookies['XSRF-TOKEN']);
        }
        $body = null;
        if ($json !== null) {
            $headers['Content-Type'] = 'application/json';
            $body = json_encode($json);
        }

        $answer = $this->worker->request($method, $path, $headers, $body);
        foreach ($answer['cookies'] as $line) {
            $this->keep($line);
        }
        $answer['json'] = json_decode($answer['body'], true);

        return $answer;
    }

    private function keep(string $line): void
    {
        $parts = array_map('trim', explode(';', $line));
        [$name, $value] = array_pad(explode('=', (string) array_shift($parts), 2), 2, '');
        $attributes = [];
        foreach ($parts as $part) {
            [$key, $val] = array_pad(explode('=', $part, 2), 2, '');
            $attributes[strtolower($key)] = $val;
        }
        $expires = isset($attributes['expires']) ? strtotime($attributes['expires']) : false;
        if ($value === '' || $value === 'deleted' || ($expires !== false && $expires < time())) {
            unset($this->cookies[$name], $this->attributes[$name]);

            return;
        }
        $this->cookies[$name] = $value;
        $this->attributes[$name] = $attributes;
    }
}

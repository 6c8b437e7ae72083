<?php

namespace App\Exceptions;

use RuntimeException;

/**
 * A refusal that the API answers as its error envelope: the HTTP status, a
 * machine-readable code (such as "editor_busy"), the message shown to the
 * user, optional field errors (field name to a list of messages), an
 * optional data payload and optional answer headers (such as Retry-After).
 */
class ApiException extends RuntimeException
{
    /**
     * @param  array<string, list<string>>  $errors
     * @param  array<string, string>  $headers
     */
    public function __construct(
        private int $status,
        private string $errorCode,
        string $message,
        private array $errors = [],
        private mixed $data = null,
        private array $headers = [],
    ) {
        parent::__construct($message);
    }

    public function status(): int
    {
        return $this->status;
    }

    public function errorCode(): string
    {
        return $this->errorCode;
    }

    /**
     * @return array<string, list<string>>
     */
    public function errors(): array
    {
        return $this->errors;
    }

    public function data(): mixed
    {
        return $this->data;
    }

    /**
     * @return array<string, string>
     */
    public function headers(): array
    {
        return $this->headers;
    }
}

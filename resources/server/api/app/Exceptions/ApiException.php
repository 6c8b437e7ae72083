<?php

namespace App\Exceptions;

use RuntimeException;

/**
 * A refusal that the API answers as its error envelope: the HTTP status, a
 * machine-readable code (such as "editor_busy"), the message shown to the
 * user, optional field errors (field name to a list of messages) and an
 * optional data payload.
 */
class ApiException extends RuntimeException
{
    /**
     * @param  array<string, list<string>>  $errors
     */
    public function __construct(
        private int $status,
        private string $errorCode,
        string $message,
        private array $errors = [],
        private mixed $data = null,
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
}

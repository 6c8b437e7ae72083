<?php

namespace App\Move;

use RuntimeException;

/** A refusal of a gym's import: its code (such as "move_broken") and message. */
final class MoveError extends RuntimeException
{
    public function __construct(public readonly string $reason, string $message)
    {
        parent::__construct($message);
    }
}

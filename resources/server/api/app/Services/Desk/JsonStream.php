<?php

namespace App\Services\Desk;

/**
 * JSON written piece by piece to a sink (the answer's body). A gym's full
 * desk copy holds tens of thousands of rows: each row is encoded as it is
 * read and the text goes out in pieces of about BUFFER bytes, so the copy
 * is never held in memory whole, neither as PHP arrays nor as text.
 *
 *   $out->open()->field('partial', false)->list('members', $rows, $shape)->close()->flush();
 */
final class JsonStream
{
    private const FLAGS = JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE | JSON_THROW_ON_ERROR;

    private const BUFFER = 65536;

    private string $buffer = '';

    /** @var list<bool> for each open object, whether it has no key yet */
    private array $empty = [];

    /** @param callable(string): void $sink */
    public function __construct(private $sink)
    {
    }

    /** A stream that collects the text (for an answer that is small, or for a test). */
    public static function collecting(string &$text): self
    {
        return new self(static function (string $piece) use (&$text): void {
            $text .= $piece;
        });
    }

    public static function encode(mixed $value): string
    {
        return json_encode($value, self::FLAGS);
    }

    public function open(): self
    {
        $this->buffer .= '{';
        $this->empty[] = true;

        return $this;
    }

    public function close(): self
    {
        array_pop($this->empty);
        $this->buffer .= '}';

        return $this->spill();
    }

    /** The next key of the open object; its value is written next. */
    public function key(string $key): self
    {
        $last = count($this->empty) - 1;
        if ($last >= 0 && ! $this->empty[$last]) {
            $this->buffer .= ',';
        }
        if ($last >= 0) {
            $this->empty[$last] = false;
        }
        $this->buffer .= self::encode($key) . ':';

        return $this;
    }

    public function field(string $key, mixed $value): self
    {
        $this->key($key);
        $this->buffer .= self::encode($value);

        return $this->spill();
    }

    /**
     * A key whose value is the list of the rows, each shaped by the callback.
     *
     * @param  iterable<mixed>  $rows
     * @param  callable(mixed): mixed  $shape
     */
    public function list(string $key, iterable $rows, callable $shape): self
    {
        $this->key($key);
        $this->buffer .= '[';
        $first = true;
        foreach ($rows as $row) {
            $this->buffer .= ($first ? '' : ',') . self::encode($shape($row));
            $first = false;
            $this->spill();
        }
        $this->buffer .= ']';

        return $this->spill();
    }

    /** Sends what is buffered. */
    public function flush(): void
    {
        if ($this->buffer !== '') {
            ($this->sink)($this->buffer);
            $this->buffer = '';
        }
    }

    private function spill(): self
    {
        if (strlen($this->buffer) >= self::BUFFER) {
            $this->flush();
        }

        return $this;
    }
}

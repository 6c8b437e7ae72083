<?php

namespace App\Support;

/**
 * Ids for rows written many at a time (a terminal's alerts and visits):
 * UUIDs of the usual form (version 4, variant 1) whose first 48 bits are
 * the milliseconds since 1970 and the other 74 random, so that new rows go
 * to the end of the primary key's index instead of all over it. The random
 * bits are drawn from the system a block at a time.
 */
final class OrderedUuid
{
    /** Hex digits drawn at once. */
    private const BLOCK = 4096;

    private static string $random = '';

    private static int $used = self::BLOCK;

    public static function next(): string
    {
        if (self::$used + 19 > self::BLOCK) {
            self::$random = bin2hex(random_bytes(self::BLOCK / 2));
            self::$used = 0;
        }
        $r = substr(self::$random, self::$used, 19);
        self::$used += 19;
        $time = sprintf('%012x', (int) (microtime(true) * 1000));

        return substr($time, 0, 8) . '-' . substr($time, 8, 4) . '-4' . substr($r, 0, 3) . '-'
            . '89ab'[hexdec($r[3]) & 3] . substr($r, 4, 3) . '-' . substr($r, 7, 12);
    }
}

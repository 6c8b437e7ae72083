<?php

namespace App\Exceptions;

use ErrorException;
use Illuminate\Database\QueryException;
use PDOException;
use RuntimeException;
use Throwable;

/**
 * Whether a failure comes from a full disk under the server: the database
 * could not grow (SQLite's SQLITE_FULL "database or disk is full",
 * PostgreSQL's SQLSTATE 53100 disk_full) or a stored file could not be
 * written (ENOSPC, "No space left on device", or PHP's short write "possibly
 * out of free disk space"). The cause may be wrapped in other exceptions;
 * the whole chain is looked at.
 */
final class DiskFull
{
    public const STATUS = 507;

    public const CODE = 'disk_full';

    private const SQLITE_FULL = 13;

    private const PGSQL_DISK_FULL = '53100';

    private const FILE_TEXTS = ['no space left on device', 'possibly out of free disk space', 'errno=28 '];

    public static function is(Throwable $e): bool
    {
        for ($seen = 0; $seen < 16 && $e !== null; $seen++, $e = $e->getPrevious()) {
            if ($e instanceof PDOException ? self::databaseFull($e) : self::fileWriteFailed($e)) {
                return true;
            }
        }

        return false;
    }

    private static function databaseFull(PDOException $e): bool
    {
        $info = $e->errorInfo ?? null;
        if (is_array($info) && $info !== []) {
            // SQLite answers SQLSTATE HY000 with its own result code second.
            return ($info[0] ?? null) === self::PGSQL_DISK_FULL
                || (($info[0] ?? null) === 'HY000' && (int) ($info[1] ?? 0) === self::SQLITE_FULL);
        }
        if ((string) $e->getCode() === self::PGSQL_DISK_FULL) {
            return true;
        }
        // A query's own failure names its SQL and values; only the driver's
        // message is read, the one a QueryException wraps.
        return ! $e instanceof QueryException && str_contains(strtolower($e->getMessage()), 'database or disk is full');
    }

    /** PHP's warnings of a failed write (turned into ErrorException) and the storage layers' exceptions around them. */
    private static function fileWriteFailed(Throwable $e): bool
    {
        if (! $e instanceof ErrorException && ! $e instanceof RuntimeException) {
            return false;
        }
        $message = strtolower($e->getMessage());
        foreach (self::FILE_TEXTS as $text) {
            if (str_contains($message, $text)) {
                return true;
            }
        }

        return false;
    }
}

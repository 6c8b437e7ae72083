<?php

/*
 * The database copy of the daily backup. The host runs this text as
 *
 *   php -r '<text>' -- <target file>
 *
 * in the environment of every PHP process of the server, so DB_DATABASE
 * names the live database. It writes a consistent, compacted copy of it to
 * the target with SQLite's VACUUM INTO, waiting up to 30 s for other
 * writers, and exits with a non-zero code on any failure: a missing database
 * (which PDO would otherwise create empty and copy), no target, or a target
 * that already exists. Requiring this file returns the text.
 */

return '$src = (string) getenv(\'DB_DATABASE\'); '
    . 'if ($src === \'\' || !is_file($src) || ($argv[1] ?? \'\') === \'\') { fwrite(STDERR, "database or target missing\n"); exit(1); } '
    . '$db = new PDO(\'sqlite:\' . $src); '
    . '$db->exec(\'PRAGMA busy_timeout = 30000\'); '
    . '$db->exec(\'VACUUM INTO \' . $db->quote($argv[1]));';

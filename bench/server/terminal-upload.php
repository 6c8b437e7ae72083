<?php

/*
 * Terminal upload benchmark: a registered fingerprint terminal posts 1 MiB
 * of attendance lines (POST /iclock/cdata?table=ATTLOG) through the
 * application's HTTP kernel in this process, on a temporary SQLite
 * database made by the server's own migrations. Three uploads, each timed
 * once: ids no member has (an unknown_user alert each), the same upload
 * delivered again (every line handled already), and a backlog of the
 * gym's own members' scans over the last 30 days (each decided).
 * Prints the lines and the milliseconds of each (wall clock, and the
 * process's CPU time, user and system, which other work on the machine
 * moves less), and for 1 MiB a goal line for each (under a second, wall
 * clock); exits 1 when an upload is not answered
 * "OK: {lines}". Without arguments it runs for 2,000 and then for 20,000
 * members, each on its own database, opened with the gym PC server's
 * settings.
 *
 *   php bench/server/terminal-upload.php [members] [bytes]
 *
 * Needs php-cli, php-sqlite3 and Debian's php-laravel-framework; the
 * seeding is gym-seed.php's.
 */

if (! isset($argv[1])) {
    $status = 0;
    foreach ([2000, 20000] as $count) {
        passthru(escapeshellarg(PHP_BINARY).' '.escapeshellarg(__FILE__).' '.$count, $code);
        $status = $status !== 0 ? $status : $code;
    }
    exit($status);
}

require __DIR__.'/gym-seed.php';

$members = max(1, (int) ($argv[1] ?? 2000));
$bytes = max(1, (int) ($argv[2] ?? 1 << 20));
// The database as the gym PC's server opens it (src/host/php.cpp): a
// write-ahead log synced at checkpoints, writers taking the lock at once.
foreach (['DB_JOURNAL_MODE' => 'wal', 'DB_SYNCHRONOUS' => 'normal', 'DB_TRANSACTION_MODE' => 'IMMEDIATE', 'DB_FOREIGN_KEYS' => 'true'] as $key => $value) {
    putenv("$key=$value");
    $_ENV[$key] = $_SERVER[$key] = $value;
}
$app = bench_boot('terminal-upload');

use App\Models\Device;
use Illuminate\Http\Request;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

[$gym] = bench_gym();
bench_seed_members($gym, $members);
DB::table('gym_members')->update(['device_pin' => DB::raw('member_number')]);
// The seeding's statistics were taken while no member had an id on the
// terminal: left so, they tell the planner every member has the same one.
DB::statement('ANALYZE');
Device::query()->create(['gym_id' => $gym->id, 'name' => 'Entrance', 'serial_number' => 'BENCH0001', 'direction' => 'in']);
$kernel = $app->make(Illuminate\Contracts\Http\Kernel::class);

/** Attendance lines of about $bytes bytes: ids from $from to $to at times in the last 30 days. */
$lines = static function (int $from, int $to) use ($bytes): string {
    mt_srand($from);
    $start = Carbon::now()->subDays(30)->getTimestamp();
    $body = '';
    while (strlen($body) < $bytes) {
        $body .= mt_rand($from, $to)."\t".date('Y-m-d H:i:s', $start + mt_rand(0, 30 * 86400 - 600))."\t0\t1\t0\t0\t0\n";
    }

    return $body;
};

$post = static function (string $label, string $body) use ($kernel, $members, $bytes): void {
    $request = Request::create('/iclock/cdata?SN=BENCH0001&table=ATTLOG&Stamp=9999', 'POST', [], [], [], [
        'CONTENT_TYPE' => 'text/plain', 'CONTENT_LENGTH' => (string) strlen($body), 'REMOTE_ADDR' => '127.0.0.1',
    ], $body);
    $count = substr_count($body, "\n");
    $cpu = static function (): float {
        $usage = getrusage();

        return ($usage['ru_utime.tv_sec'] + $usage['ru_stime.tv_sec']) * 1e3 + ($usage['ru_utime.tv_usec'] + $usage['ru_stime.tv_usec']) / 1e3;
    };
    $c = $cpu();
    $t = hrtime(true);
    $response = $kernel->handle($request);
    $ms = (hrtime(true) - $t) / 1e6;
    $cpuMs = $cpu() - $c;
    $kernel->terminate($request, $response);
    if ($response->getStatusCode() !== 200 || $response->getContent() !== "OK: $count") {
        fwrite(STDERR, "$label: HTTP {$response->getStatusCode()} ".substr((string) $response->getContent(), 0, 300)."\n");
        exit(1);
    }
    printf("%-44s %8d lines %10.0f ms  (CPU %.0f ms)\n", $label, $count, $ms, $cpuMs);
    if ($bytes === 1 << 20) {
        printf("goal\tterminal upload of 1 MiB, %s, %s members\t< 1 s\t%.0f ms\n", $label, number_format($members), $ms);
    }
};

printf("terminal upload, %d bytes of ATTLOG lines, %d members\n", $bytes, $members);
$unknown = $lines($members + 1, $members + 5000);
$post('ids no member has', $unknown);
$post('the same upload delivered again', $unknown);
$post("the members' scans of 30 days", $lines(1, $members));
printf("visits %d, device alerts %d\n", DB::table('checkins')->where('method', 'biometric')->count(), DB::table('device_alerts')->count());

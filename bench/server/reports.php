<?php

/*
 * Reports benchmark: a temporary SQLite database (through the server's own
 * migrations) filled by `artisan tarvo:seed-year` with one gym's year of
 * business (20,000 members, 150,000 payments, 300,000 visits and 50,000
 * shop orders by default), then GET /finances, /shop/report, the revenue
 * chart for a month and for a year, /dashboard, and /attendance for one
 * day, through the application's HTTP kernel in this process
 * (authentication and gym access included). Prints the median (p50) and
 * the 99th percentile (with ~20 runs, the slowest) in milliseconds, and a
 * goal line for the year's shop report and finances and the dashboard.
 *
 * With --growth=MEMBERS (e.g. 100000), then the growth: the same year for
 * a gym of that many members, every count scaled alike, seeded and
 * measured by a second run of this script (100,000 members take minutes
 * to seed), and a goal line for each of those three requests: its p99
 * there over its p99 here.
 *
 *   php bench/server/reports.php [--only=TEXT]... [--growth=MEMBERS] [runs] [members payments checkins orders]
 *
 * --only=TEXT measures only the requests whose name holds TEXT (e.g.
 * --only="shop report"); given again, those of either text. A request that
 * fails prints FAIL and the script ends non-zero, without a goal line for it.
 *
 * Needs php-cli, php-sqlite3 and Debian's php-laravel-framework.
 */

require __DIR__.'/gym-seed.php';

use App\Support\GymClock;
use Illuminate\Support\Facades\Artisan;
use Illuminate\Support\Facades\DB;

$only = [];
$growth = 0;
$args = [];
foreach (array_slice($argv, 1) as $arg) {
    if (str_starts_with($arg, '--only=')) {
        $only[] = substr($arg, 7);
    } elseif (str_starts_with($arg, '--growth=')) {
        $growth = (int) substr($arg, 9);
    } else {
        $args[] = $arg;
    }
}
$runs = max(1, (int) ($args[0] ?? 20));
$sizes = ['members' => (int) ($args[1] ?? 20000), 'payments' => (int) ($args[2] ?? 150000),
    'checkins' => (int) ($args[3] ?? 300000), 'orders' => (int) ($args[4] ?? 50000)];
$app = bench_boot('reports');

$started = microtime(true);
[$gym, $token] = bench_gym();
$options = ['gym' => $gym->id];
foreach ($sizes as $name => $count) {
    $options["--$name"] = $count;
}
if (Artisan::call('tarvo:seed-year', $options) !== 0) {
    fwrite(STDERR, Artisan::output());
    exit(1);
}
$seconds = microtime(true) - $started;
$today = GymClock::today($gym);
$month = 'start_date='.GymClock::addDays($today, -29)."&end_date=$today";
$year = 'start_date='.GymClock::addDays($today, -364)."&end_date=$today";
// A weekday of last month: a full day of visits.
$day = GymClock::addDays($today, -30);

$percentile = static function (array $sorted, float $p): float {
    return $sorted[max(0, (int) ceil($p * count($sorted)) - 1)];
};

printf("reports, %d members, %d memberships, %d payments, %d visits, %d orders of %d lines (seeded in %.1f s), %d runs\n",
    DB::table('gym_members')->count(), DB::table('memberships')->count(), DB::table('payments')->count(), DB::table('checkins')->count(),
    DB::table('shop_orders')->count(), DB::table('shop_order_items')->count(), $seconds, $runs);
printf("%-34s %10s %10s %10s\n", 'request', 'p50 ms', 'p99 ms', 'kB');
$requests = [
    'finances, 30 days' => "finances?$month",
    'finances, 365 days' => "finances?$year",
    'shop report, 30 days' => "shop/report?$month",
    'shop report, 365 days' => "shop/report?$year",
    'dashboard' => 'dashboard',
    'revenue chart, 1 month' => 'dashboard/revenue-chart?months=1',
    'revenue chart, 12 months' => 'dashboard/revenue-chart?months=12',
    'attendance, one day' => "attendance?date=$day",
];
if ($only !== []) {
    $requests = array_filter($requests, static function (string $name) use ($only): bool {
        foreach ($only as $text) {
            if (str_contains($name, $text)) {
                return true;
            }
        }

        return false;
    }, ARRAY_FILTER_USE_KEY);
}
// The figures with a goal: the request, its p99 goal in milliseconds.
$goals = ['shop report, 365 days' => 150, 'finances, 365 days' => 150, 'dashboard' => 30];
$p99 = [];
$failed = false;
foreach ($requests as $name => $path) {
    $times = [];
    $size = 0;
    $status = 0;
    for ($i = 0; $i <= $runs; $i++) {
        [$status, $body, $ms] = bench_get($app, "/api/v1/gyms/{$gym->id}/$path", $token);
        if ($status !== 200) {
            break;
        }
        $size = strlen($body);
        if ($i > 0) { // the first run warms the caches
            $times[] = $ms;
        }
    }
    if ($status !== 200) {
        // The other figures still tell; the script ends non-zero.
        printf("FAIL %s: HTTP %d\n", $name, $status);
        $failed = true;

        continue;
    }
    sort($times);
    $p99[$name] = $percentile($times, 0.99);
    printf("%-34s %10.1f %10.1f %10.1f\n", $name, $percentile($times, 0.5), $p99[$name], $size / 1024);
}

$gymSize = sprintf('%sk members', rtrim(rtrim(number_format($sizes['members'] / 1000, 1, '.', ''), '0'), '.'));
foreach ($goals as $name => $goal) {
    if (isset($p99[$name])) {
        printf("goal\t%s, %s, p99\t< %d ms\t%.1f ms\n", $name, $gymSize, $goal, $p99[$name]);
    }
}

// The growth: a second run of this script on a gym of $growth members, every count scaled alike.
$grown = array_filter(array_keys($goals), static fn (string $name): bool => isset($p99[$name]));
if ($growth > 0 && $sizes['members'] > 0 && $growth !== $sizes['members'] && $grown !== []) {
    $scale = $growth / $sizes['members'];
    $command = [PHP_BINARY, __FILE__, '--growth=0'];
    foreach ($grown as $name) {
        $command[] = '--only='.$name;
    }
    $command[] = (string) $runs;
    foreach ($sizes as $count) {
        $command[] = (string) (int) round($count * $scale);
    }
    $output = [];
    exec(implode(' ', array_map('escapeshellarg', $command)).' 2>&1', $output, $code);
    foreach ($output as $line) {
        if (! str_starts_with($line, "goal\t")) { // its goals are this run's growth lines below
            echo "growth | $line\n";
        }
    }
    $there = [];
    foreach ($output as $line) {
        $name = rtrim(substr($line, 0, 34));
        if (in_array($name, $grown, true) && preg_match('/^\s+[\d.]+\s+([\d.]+)\s+[\d.]+$/', substr($line, 34), $m) === 1) {
            $there[$name] = (float) $m[1];
        }
    }
    $grownSize = sprintf('%dk members', intdiv($growth, 1000));
    foreach ($grown as $name) {
        if ($code !== 0 || ! isset($there[$name])) {
            printf("FAIL growth, %s, %s\n", $name, $grownSize);
            $failed = true;

            continue;
        }
        printf("goal\t%s, %s ÷ %s, p99\t≤ 4×\t%.2f×\n", $name, $grownSize, $gymSize, $there[$name] / max(0.001, $p99[$name]));
    }
}

exit($failed ? 1 : 0);

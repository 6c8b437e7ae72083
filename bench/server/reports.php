<?php

/*
 * Reports benchmark: a temporary SQLite database (through the server's own
 * migrations) filled by `artisan tarvo:seed-year` with one gym's year of
 * business (20,000 members, 150,000 payments, 300,000 visits and 50,000
 * shop orders by default), then GET /finances, /shop/report, the revenue
 * chart for a month and for a year, /dashboard, and /attendance for one
 * day, through the application's HTTP kernel in this process
 * (authentication and gym access included). Prints the median (p50) and
 * the 99th percentile (with ~20 runs, the slowest) in milliseconds.
 *
 *   php bench/server/reports.php [--only=TEXT] [runs] [members payments checkins orders]
 *
 * --only=TEXT measures only the requests whose name holds TEXT (e.g.
 * --only="shop report").
 *
 * Needs php-cli, php-sqlite3 and Debian's php-laravel-framework.
 */

require __DIR__.'/gym-seed.php';

use App\Support\GymClock;
use Illuminate\Support\Facades\Artisan;
use Illuminate\Support\Facades\DB;

$only = null;
$args = [];
foreach (array_slice($argv, 1) as $arg) {
    if (str_starts_with($arg, '--only=')) {
        $only = substr($arg, 7);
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
if ($only !== null) {
    $requests = array_filter($requests, static fn (string $name): bool => str_contains($name, $only), ARRAY_FILTER_USE_KEY);
}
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
        // Reported, not fatal: the other figures still tell.
        printf("%-34s %10s   HTTP %d\n", $name, '—', $status);

        continue;
    }
    sort($times);
    printf("%-34s %10.1f %10.1f %10.1f\n", $name, $percentile($times, 0.5), $percentile($times, 0.99), $size / 1024);
}

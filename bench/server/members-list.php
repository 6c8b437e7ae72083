<?php

/*
 * Members list benchmark: seeds a temporary SQLite database (through the
 * server's own migrations) with one gym of 20,000 members and 60,000
 * memberships (plus debts and visits), then times GET /gyms/{g}/members,
 * first page, for each sort and a few filters, through the application's
 * HTTP kernel in this process (authentication and gym access included).
 * Prints the median and the slowest of the runs in milliseconds, and a goal
 * line for the membership date sorts and the expired filter at 20,000
 * members (median under 30 ms) and 100,000 members (under 100 ms).
 *
 *   php bench/server/members-list.php [members] [runs]
 *
 * Needs php-cli, php-sqlite3 and Debian's php-laravel-framework; the
 * seeding is gym-seed.php's.
 */

require __DIR__.'/gym-seed.php';

$members = (int) ($argv[1] ?? 20000);
$runs = max(1, (int) ($argv[2] ?? 7));
$app = bench_boot('members');

use App\Support\GymClock;
use Illuminate\Http\Request;
use Illuminate\Support\Facades\DB;

$started = microtime(true);
[$gym, $token] = bench_gym();
bench_seed_members($gym, $members);
$seconds = microtime(true) - $started;
$today = GymClock::today($gym);

$kernel = $app->make(Illuminate\Contracts\Http\Kernel::class);
$time = static function (string $query) use ($kernel, $gym, $token, $runs): array {
    $times = [];
    $total = null;
    for ($i = 0; $i < $runs + 1; $i++) {
        $request = Request::create("/api/v1/gyms/{$gym->id}/members".($query !== '' ? "?$query" : ''), 'GET', [], [], [], [
            'HTTP_ACCEPT' => 'application/json', 'HTTP_AUTHORIZATION' => "Bearer $token", 'REMOTE_ADDR' => '127.0.0.1',
        ]);
        $t = hrtime(true);
        $response = $kernel->handle($request);
        $ms = (hrtime(true) - $t) / 1e6;
        $kernel->terminate($request, $response);
        if ($response->getStatusCode() !== 200) {
            fwrite(STDERR, "FAIL $query: HTTP {$response->getStatusCode()} {$response->getContent()}\n");
            exit(1);
        }
        $total = json_decode($response->getContent(), true)['meta']['total'];
        if ($i > 0) { // the first run warms the caches
            $times[] = $ms;
        }
    }
    sort($times);

    return [$times[intdiv(count($times), 2)], end($times), $total];
};

printf("members list, %d members, %d memberships, %d debts (seeded in %.1f s), first page, %d runs\n",
    DB::table('gym_members')->count(), DB::table('memberships')->count(), DB::table('debts')->count(), $seconds, $runs);
printf("%-34s %10s %10s %8s\n", 'query', 'median ms', 'max ms', 'total');
$queries = [];
foreach (App\Services\Members\MemberList::SORTS as $sort) {
    $queries[] = "sort=$sort";
}
array_push($queries, 'membership_state=active', 'membership_state=expiring&sort=end_asc', 'membership_state=expired', 'membership_state=none',
    'has_debt=1&sort=name', 'has_debt=1&sort=balance', 'ends_from='.GymClock::addDays($today, 10).'&sort=end_asc', 'documents=expiring',
    'q=amine', 'q=helene&sort=name', 'q=0500001234', 'q='.rawurlencode('+213 5 00 01 23 4'), 'sort=recent&page=500', 'sort=name&per_page=100');
// Goals of the queries that read the members' membership dates, by gym size.
$goal = [20000 => 30, 100000 => 100][$members] ?? null;
$goals = [];
foreach ($queries as $query) {
    [$median, $max, $total] = $time($query);
    printf("%-34s %10.1f %10.1f %8d\n", $query, $median, $max, $total);
    if ($goal !== null && in_array($query, ['sort=end_asc', 'sort=end_desc', 'sort=start_asc', 'sort=start_desc', 'membership_state=expired'], true)) {
        $goals[] = sprintf("goal\tmembers list, %s, %dk members, median\t< %d ms\t%.1f ms\n", $query, intdiv($members, 1000), $goal, $median);
    }
}
echo implode('', $goals);

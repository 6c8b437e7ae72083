<?php

/*
 * Live check-in benchmark: seeds a temporary SQLite database (through the
 * server's own migrations) with one gym of 20,000 members, their
 * memberships and recent visits, gives a card number and a check-in code
 * to the members whose membership runs today, then times M live check-ins
 * (POST /gyms/{g}/attendance/manual, /code, /badge and /scan in turn, each
 * for another member) through the application's HTTP kernel in this
 * process (authentication, gym access and the decision included). A card
 * number read in full (beyond 24 bits) makes the badge check-in look for
 * its member among every card of the gym. Prints p50, p99 and the slowest
 * in milliseconds, per way in and overall.
 *
 *   php bench/server/checkin-live.php [members] [check-ins]
 *
 * Needs php-cli, php-sqlite3 and Debian's php-laravel-framework; the
 * seeding is gym-seed.php's.
 */

require __DIR__.'/gym-seed.php';

$members = (int) ($argv[1] ?? 20000);
$count = max(4, (int) ($argv[2] ?? 400));
$app = bench_boot('checkin');

use App\Services\Members\ActiveMemberships;
use App\Support\GymClock;
use Illuminate\Http\Request;
use Illuminate\Support\Facades\DB;

$started = microtime(true);
[$gym, $token] = bench_gym();
bench_seed_members($gym, $members, true);
$today = GymClock::today($gym);
$active = ActiveMemberships::on(DB::table('memberships')->where('gym_id', $gym->id), $today)->pluck('gym_member_id')->unique()->values()->all();
$cards = [];
DB::transaction(static function () use ($active, $gym, &$cards): void {
    foreach ($active as $i => $id) {
        // Codes 1000..9999 for the first members, card numbers for all.
        $cards[$id] = ['code' => $i < 9000 ? (string) (1000 + $i) : null, 'badge' => (string) (100000 + $i)];
        DB::table('gym_members')->where('gym_id', $gym->id)->where('id', $id)
            ->update(['checkin_code' => $cards[$id]['code'], 'badge_number' => $cards[$id]['badge'], 'status' => 'active']);
    }
});
$seconds = microtime(true) - $started;

$kernel = $app->make(Illuminate\Contracts\Http\Kernel::class);
$post = static function (string $path, array $body) use ($kernel, $gym, $token): array {
    $request = Request::create("/api/v1/gyms/{$gym->id}/attendance/$path", 'POST', [], [], [], [
        'HTTP_ACCEPT' => 'application/json', 'CONTENT_TYPE' => 'application/json', 'HTTP_AUTHORIZATION' => "Bearer $token",
        'HTTP_X_DESK_DEVICE' => 'bench-desk', 'REMOTE_ADDR' => '127.0.0.1',
    ], json_encode($body));
    $t = hrtime(true);
    $response = $kernel->handle($request);
    $ms = (hrtime(true) - $t) / 1e6;
    $kernel->terminate($request, $response);
    if (! in_array($response->getStatusCode(), [200, 422], true)) {
        fwrite(STDERR, "$path: HTTP {$response->getStatusCode()} {$response->getContent()}\n");
        exit(1);
    }

    return [$ms, json_decode($response->getContent(), true)['data']['status'] ?? '?'];
};

$codes = DB::table('gym_members')->where('gym_id', $gym->id)->whereIn('id', $active)->pluck('card_code', 'id')->all();
mt_srand(7);
shuffle($active);
$kinds = ['manual', 'code', 'badge', 'scan'];
$times = array_fill_keys($kinds, []);
$statuses = [];
$post('manual', ['gym_member_id' => $active[0]]); // warms the caches
for ($i = 1; $i <= $count && $i < count($active); $i++) {
    $id = $active[$i];
    $kind = $kinds[$i % 4];
    if ($kind === 'code' && $cards[$id]['code'] === null) {
        $kind = 'manual';
    }
    [$path, $body] = match ($kind) {
        'manual' => ['manual', ['gym_member_id' => $id]],
        'code' => ['code', ['code' => $cards[$id]['code']]],
        // Read in full: the number plus 2^24, so that the card is found by its low 24 bits.
        'badge' => ['badge', ['badge' => (string) ((int) $cards[$id]['badge'] + 16777216)]],
        'scan' => ['scan', ['payload' => 'KP1:C:'.$codes[$id]]],
    };
    [$ms, $status] = $post($path, $body);
    $times[$kind][] = $ms;
    $statuses[$status] = ($statuses[$status] ?? 0) + 1;
}

$percentile = static function (array $values, float $p): float {
    sort($values);

    return $values === [] ? 0.0 : $values[min(count($values) - 1, (int) floor($p * count($values)))];
};
printf("live check-ins, %d members (%d with a membership today), %d visits (seeded in %.1f s)\n",
    DB::table('gym_members')->count(), count($active), DB::table('checkins')->count(), $seconds);
printf("%-10s %6s %8s %8s %8s\n", 'way in', 'runs', 'p50 ms', 'p99 ms', 'max ms');
$all = [];
foreach ($times as $kind => $values) {
    $all = array_merge($all, $values);
    printf("%-10s %6d %8.1f %8.1f %8.1f\n", $kind, count($values), $percentile($values, 0.5), $percentile($values, 0.99), $values === [] ? 0 : max($values));
}
printf("%-10s %6d %8.1f %8.1f %8.1f\n", 'all', count($all), $percentile($all, 0.5), $percentile($all, 0.99), max($all));
ksort($statuses);
echo 'answers: '.json_encode($statuses)."\n";

<?php

/*
 * Desk exports benchmark: seeds one gym of 20,000 members and 60,000
 * memberships (with their payments, debts and recent visits; see
 * gym-seed.php), then times, through the application's HTTP kernel:
 * - the full desk copy (GET /gyms/{g}/desk/data) and its size;
 * - the full check-in list (GET /gyms/{g}/attendance/offline-roster) and its size;
 * - both as deltas after 50 changes (member edits, sales, visits);
 * with the size of each answer as sent, and gzipped for comparison.
 * Prints the median and the slowest of the runs in milliseconds.
 *
 *   php bench/server/desk-export.php [members[,members...]] [runs]
 *
 * Given several sizes (2000,20000,100000), it runs once per size, each on
 * its own database, and then prints a goal line for each delta at each
 * larger size: a delta should cost what changed, not the gym's size, so at
 * most twice its figure at the smallest size.
 */

$sizes = array_values(array_filter(array_map('intval', explode(',', $argv[1] ?? '20000'))));
if (count($sizes) > 1) {
    $runs = max(1, (int) ($argv[2] ?? 5));
    $deltas = [];
    foreach ($sizes as $size) {
        $output = [];
        exec(escapeshellarg(PHP_BINARY).' '.escapeshellarg(__FILE__)." $size $runs", $output, $code);
        echo implode("\n", $output), "\n";
        if ($code !== 0) {
            fwrite(STDERR, "FAIL desk exports at $size members (exit $code)\n");
            exit(1);
        }
        foreach ($output as $line) {
            if (preg_match('/^(\S+) \(delta after 50 changes\)\s+([\d.]+)/', $line, $m) === 1) {
                $deltas[$m[1]][$size] = (float) $m[2];
            }
        }
    }
    $smallest = min($sizes);
    foreach ($deltas as $path => $bySize) {
        foreach ($bySize as $size => $median) {
            if ($size !== $smallest && isset($bySize[$smallest])) {
                printf("goal\t%s delta after 50 changes, %dk members, median\t<= 2x %dk (%.1f ms)\t%.1f ms\n",
                    $path, intdiv($size, 1000), intdiv($smallest, 1000), 2 * $bySize[$smallest], $median);
            }
        }
    }
    exit(0);
}

require __DIR__.'/gym-seed.php';

use App\Models\Member;
use App\Models\Membership;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

$members = $sizes[0] ?? 20000;
$runs = max(1, (int) ($argv[2] ?? 5));
$app = bench_boot('desk');

// The gym's rows were written an hour ago, as in a gym at work.
Carbon::setTestNow(Carbon::now()->subHour());
$started = microtime(true);
[$gym, $token] = bench_gym();
bench_seed_members($gym, $members, true);
$seconds = microtime(true) - $started;
Carbon::setTestNow();

$time = static function (string $path) use ($app, $token, $runs): array {
    $times = [];
    $body = '';
    for ($i = 0; $i < $runs + 1; $i++) {
        [$status, $body, $ms] = bench_get($app, $path, $token);
        if ($status !== 200) {
            fwrite(STDERR, "FAIL $path: HTTP $status ".substr($body, 0, 500)."\n");
            exit(1);
        }
        if ($i > 0) { // the first run warms the caches
            $times[] = $ms;
        }
    }
    sort($times);

    // Only the head is decoded: the members are counted by a field only their rows have.
    preg_match('/"generated_at":"([^"]+)"/', substr($body, 0, 200), $m);

    return [$times[intdiv(count($times), 2)], end($times), strlen($body), strlen(gzencode($body, 6)), $m[1] ?? null, substr_count($body, '"card_code":')];
};

printf("desk exports, %d members, %d memberships, %d payments, %d visits, %d debts (seeded in %.1f s), %d runs, peak memory %.0f MB after seeding\n",
    DB::table('gym_members')->count(), DB::table('memberships')->count(), DB::table('payments')->count(),
    DB::table('checkins')->count(), DB::table('debts')->count(), $seconds, $runs, memory_get_peak_usage(true) / 1048576);
printf("%-52s %10s %10s %12s %12s %8s\n", 'export', 'median ms', 'max ms', 'bytes', 'gzip bytes', 'members');

$base = "/api/v1/gyms/{$gym->id}";
$since = [];
foreach (['desk/data', 'attendance/offline-roster'] as $path) {
    [$median, $max, $bytes, $gzipped, $since[$path], $count] = $time("$base/$path");
    printf("%-52s %10.1f %10.1f %12d %12d %8d\n", "$path (full)", $median, $max, $bytes, $gzipped, $count);
}

// 50 changes: 20 member edits, 20 memberships sold, 10 visits.
sleep(1);
$some = Member::query()->where('gym_id', $gym->id)->orderBy('member_number')->limit(50)->get();
foreach ($some->slice(0, 20) as $member) {
    $member->forceFill(['full_name' => $member->full_name.' B'])->save();
}
foreach ($some->slice(20, 20) as $member) {
    Membership::query()->create(['gym_id' => $gym->id, 'gym_member_id' => $member->id, 'start_date' => $gym->today(),
        'end_date' => App\Support\GymClock::addDays($gym->today(), 30), 'status' => 'active', 'price' => 3000, 'amount_paid' => 3000]);
}
foreach ($some->slice(40, 10) as $member) {
    DB::table('checkins')->insert(['id' => (string) Str::uuid(), 'gym_id' => $gym->id, 'gym_member_id' => $member->id,
        'method' => 'manual', 'occurred_at' => Carbon::now(), 'created_at' => Carbon::now(), 'updated_at' => Carbon::now()]);
}

foreach ($since as $path => $at) {
    [$median, $max, $bytes, $gzipped, , $count] = $time("$base/$path?since=".urlencode($at));
    printf("%-52s %10.1f %10.1f %12d %12d %8d\n", "$path (delta after 50 changes)", $median, $max, $bytes, $gzipped, $count);
}
printf("peak memory %.0f MB (the bench holds each answer's text)\n", memory_get_peak_usage(true) / 1048576);

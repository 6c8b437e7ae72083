<?php

/*
 * Members list benchmark: seeds a temporary SQLite database (through the
 * server's own migrations) with one gym of 20,000 members and 60,000
 * memberships (plus debts and visits), then times GET /gyms/{g}/members,
 * first page, for each sort and a few filters, through the application's
 * HTTP kernel in this process (authentication and gym access included).
 * Prints the median and the slowest of the runs in milliseconds.
 *
 *   php bench/server/members-list.php [members] [runs]
 *
 * Needs php-cli, php-sqlite3 and Debian's php-laravel-framework.
 */

$members = (int) ($argv[1] ?? 20000);
$runs = max(1, (int) ($argv[2] ?? 7));
$api = dirname(__DIR__, 2).'/resources/server/api';

$dir = sys_get_temp_dir().'/tarvo-bench-members-'.bin2hex(random_bytes(4));
foreach (['storage/framework/cache/data', 'storage/framework/sessions', 'storage/framework/views', 'storage/logs', 'cache'] as $sub) {
    mkdir("$dir/$sub", 0777, true);
}
register_shutdown_function(static function () use ($dir): void {
    exec('rm -rf '.escapeshellarg($dir));
});

$env = [
    'APP_ENV' => 'production',
    'APP_DEBUG' => 'false',
    'APP_KEY' => 'base64:'.base64_encode(random_bytes(32)),
    'DB_CONNECTION' => 'sqlite',
    'DB_DATABASE' => "$dir/bench.sqlite",
    'CACHE_STORE' => 'array',
    'CACHE_DRIVER' => 'array',
    'SESSION_DRIVER' => 'array',
    'QUEUE_CONNECTION' => 'sync',
    'LOG_CHANNEL' => 'null',
    'LARAVEL_STORAGE_PATH' => "$dir/storage",
    'APP_PACKAGES_CACHE' => "$dir/cache/packages.php",
    'APP_SERVICES_CACHE' => "$dir/cache/services.php",
    'APP_CONFIG_CACHE' => "$dir/cache/config.php",
    'APP_ROUTES_CACHE' => "$dir/cache/routes-v7.php",
    'APP_EVENTS_CACHE' => "$dir/cache/events.php",
];
foreach ($env as $name => $value) {
    putenv("$name=$value");
    $_ENV[$name] = $_SERVER[$name] = $value;
}

require $api.'/vendor/autoload.php';
$app = require $api.'/bootstrap/app.php';
$app->make(Illuminate\Contracts\Console\Kernel::class)->bootstrap();

use App\Models\ApiToken;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\User;
use App\Support\GymClock;
use Illuminate\Http\Request;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\Artisan;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Hash;

Artisan::call('migrate', ['--force' => true]);
Artisan::call('db:seed', ['--class' => Database\Seeders\RolesAndPermissionsSeeder::class, '--force' => true]);

$started = microtime(true);
$owner = new User(['name' => 'Owner', 'phone' => '0555000000', 'email' => 'owner@example.test']);
$owner->password = Hash::make('bench password');
$owner->save();
$gym = Gym::query()->create(['name' => 'Bench Gym', 'code' => Gym::newCode(), 'wilaya' => 'Alger']);
GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $owner->id, 'role' => 'owner']);
$token = ApiToken::issue($owner, 'bench')[0];
$gym = $gym->fresh();
$today = GymClock::today($gym);

mt_srand(42);
$uuid = static fn (): string => (string) Illuminate\Support\Str::uuid();
$names = ['Amine', 'Sara', 'Yacine', 'Lina', 'Karim', 'Nadia', 'Omar', 'Rania', 'Walid', 'Imane', 'Bilal', 'Yasmine', 'Adel', 'Hélène'];
$families = ['Belkacem', 'Haddad', 'Amrani', 'Mansouri', 'Zerrouki', 'Bouzid', 'Cherif', 'Saidi', 'Kaci', 'Toumi', 'Hamidi', 'Ferhat'];
$plan = $uuid();
DB::table('plans')->insert(['id' => $plan, 'gym_id' => $gym->id, 'name' => 'Monthly', 'price' => '3000.00', 'duration_days' => 30, 'features' => '[]', 'created_at' => Carbon::now(), 'updated_at' => Carbon::now()]);

$now = Carbon::now()->format('Y-m-d H:i:s');
$alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
DB::transaction(static function () use ($members, $gym, $uuid, $names, $families, $plan, $today, $now, $alphabet): void {
    $memberRows = $membershipRows = $debtRows = [];
    $flush = static function (bool $all = false) use (&$memberRows, &$membershipRows, &$debtRows): void {
        // Members first: their memberships and debts refer to them.
        if (! $all && count($memberRows) < 300) {
            return;
        }
        foreach (['gym_members' => &$memberRows, 'memberships' => &$membershipRows, 'debts' => &$debtRows] as $table => &$rows) {
            foreach (array_chunk($rows, 300) as $chunk) {
                DB::table($table)->insert($chunk);
            }
            $rows = [];
        }
    };
    for ($n = 1; $n <= $members; $n++) {
        $id = $uuid();
        $joined = Carbon::parse($today)->subDays(mt_rand(0, 1500))->addMinutes(mt_rand(0, 1440));
        $code = '';
        for ($i = 0; $i < 12; $i++) {
            $code .= $alphabet[mt_rand(0, 31)];
        }
        $name = $names[mt_rand(0, 13)].' '.$families[mt_rand(0, 11)];
        $memberRows[] = [
            'id' => $id, 'gym_id' => $gym->id, 'member_number' => $n,
            'full_name' => $name, 'search_name' => App\Services\Members\SearchName::of($name), 'phone' => '+2135'.sprintf('%08d', $n),
            'card_code' => $code, 'status' => mt_rand(0, 50) === 0 ? 'blocked' : 'active',
            'joined_at' => $joined->format('Y-m-d H:i:s'),
            'medical_expires_on' => mt_rand(0, 9) === 0 ? GymClock::addDays($today, mt_rand(-100, 300)) : null,
            'last_checkin_at' => mt_rand(0, 3) === 0 ? null : Carbon::parse($today)->subDays(mt_rand(0, 400))->format('Y-m-d H:i:s'),
            'checkins_count' => 0, 'created_at' => $joined->format('Y-m-d H:i:s'), 'updated_at' => $now,
        ];
        // Three memberships a member: two past ones and one around today
        // (some canceled; ended ones still "active" where the hourly expiry
        // has not run yet).
        $end = mt_rand(-200, 60);
        foreach ([[$end - 90, $end - 61], [$end - 60, $end - 31], [$end - 30, $end]] as $k => [$from, $to]) {
            $msId = $uuid();
            $membershipRows[] = [
                'id' => $msId, 'gym_id' => $gym->id, 'gym_member_id' => $id, 'plan_id' => $plan,
                'start_date' => GymClock::addDays($today, $from), 'end_date' => GymClock::addDays($today, $to),
                'status' => mt_rand(0, 20) === 0 ? 'canceled' : ($to < -2 ? 'expired' : 'active'), 'payment_status' => 'paid', 'payment_method' => 'cash',
                'amount_paid' => '3000.00', 'price' => '3000.00', 'discount_amount' => '0.00', 'sessions_used' => 0,
                'created_at' => $now, 'updated_at' => $now,
            ];
            if ($k === 2 && mt_rand(0, 4) === 0) {
                $debtRows[] = ['id' => $uuid(), 'gym_id' => $gym->id, 'gym_member_id' => $id, 'membership_id' => $msId,
                    'amount' => '1000.00', 'paid_amount' => '0.00', 'remaining' => '1000.00', 'created_at' => $now, 'updated_at' => $now];
            }
        }
        $flush();
    }
    $flush(true);
});
DB::statement('ANALYZE');
$seconds = microtime(true) - $started;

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
            fwrite(STDERR, "$query: HTTP {$response->getStatusCode()} {$response->getContent()}\n");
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
foreach ($queries as $query) {
    [$median, $max, $total] = $time($query);
    printf("%-34s %10.1f %10.1f %8d\n", $query, $median, $max, $total);
}

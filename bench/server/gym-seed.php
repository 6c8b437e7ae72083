<?php

/*
 * Shared by the gym server's benchmarks (require it, then call the
 * functions): boots the application in this process on a temporary SQLite
 * database made by the server's own migrations, and seeds one gym with its
 * owner, members (three memberships each: two past ones and one around
 * today, and a debt on one member in five), then optionally each
 * membership's payment and recent visits. The database is deleted when
 * the script ends.
 *
 * Needs php-cli, php-sqlite3 and Debian's php-laravel-framework.
 */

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
use Illuminate\Support\Str;

/** Boots the application on a new temporary database, migrated and with the roles seeded. */
function bench_boot(string $name): Illuminate\Foundation\Application
{
    $api = dirname(__DIR__, 2).'/resources/server/api';
    $dir = sys_get_temp_dir().'/tarvo-bench-'.$name.'-'.bin2hex(random_bytes(4));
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
    foreach ($env as $key => $value) {
        putenv("$key=$value");
        $_ENV[$key] = $_SERVER[$key] = $value;
    }

    require_once $api.'/vendor/autoload.php';
    $app = require $api.'/bootstrap/app.php';
    $app->make(Illuminate\Contracts\Console\Kernel::class)->bootstrap();
    Artisan::call('migrate', ['--force' => true]);
    Artisan::call('db:seed', ['--class' => Database\Seeders\RolesAndPermissionsSeeder::class, '--force' => true]);

    return $app;
}

/**
 * A gym with its owner and the owner's API token.
 *
 * @return array{0: Gym, 1: string}
 */
function bench_gym(): array
{
    $owner = new User(['name' => 'Owner', 'phone' => '0555000000', 'email' => 'owner@example.test']);
    $owner->password = Hash::make('bench password');
    $owner->save();
    $gym = Gym::query()->create(['name' => 'Bench Gym', 'code' => Gym::newCode(), 'wilaya' => 'Alger']);
    GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $owner->id, 'role' => 'owner']);

    return [$gym->fresh(), ApiToken::issue($owner, 'bench')[0]];
}

/**
 * Seeds the gym's members, three memberships each (of one plan) and a debt
 * on one member in five, always the same for the same count.
 *
 * @param  bool  $money  also a payment for each membership (on its first day) and, for the members
 *                       whose current membership runs, two visits on it in the last 60 days
 */
function bench_seed_members(Gym $gym, int $members, bool $money = false): void
{
    $today = GymClock::today($gym);
    mt_srand(42);
    $uuid = static fn (): string => (string) Str::uuid();
    $names = ['Amine', 'Sara', 'Yacine', 'Lina', 'Karim', 'Nadia', 'Omar', 'Rania', 'Walid', 'Imane', 'Bilal', 'Yasmine', 'Adel', 'Hélène'];
    $families = ['Belkacem', 'Haddad', 'Amrani', 'Mansouri', 'Zerrouki', 'Bouzid', 'Cherif', 'Saidi', 'Kaci', 'Toumi', 'Hamidi', 'Ferhat'];
    $plan = $uuid();
    DB::table('plans')->insert(['id' => $plan, 'gym_id' => $gym->id, 'name' => 'Monthly', 'price' => '3000.00', 'duration_days' => 30, 'features' => '[]', 'created_at' => Carbon::now(), 'updated_at' => Carbon::now()]);

    $now = Carbon::now()->format('Y-m-d H:i:s');
    $alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
    DB::transaction(static function () use ($members, $gym, $uuid, $names, $families, $plan, $today, $now, $alphabet, $money): void {
        $rows = ['gym_members' => [], 'memberships' => [], 'debts' => [], 'payments' => [], 'checkins' => []];
        $flush = static function (bool $all = false) use (&$rows): void {
            // Members first: the other rows refer to them.
            if (! $all && count($rows['gym_members']) < 300) {
                return;
            }
            foreach ($rows as $table => $some) {
                foreach (array_chunk($some, 300) as $chunk) {
                    DB::table($table)->insert($chunk);
                }
                $rows[$table] = [];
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
            $rows['gym_members'][] = [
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
                $rows['memberships'][] = [
                    'id' => $msId, 'gym_id' => $gym->id, 'gym_member_id' => $id, 'plan_id' => $plan,
                    'start_date' => GymClock::addDays($today, $from), 'end_date' => GymClock::addDays($today, $to),
                    'status' => mt_rand(0, 20) === 0 ? 'canceled' : ($to < -2 ? 'expired' : 'active'), 'payment_status' => 'paid', 'payment_method' => 'cash',
                    'amount_paid' => '3000.00', 'price' => '3000.00', 'discount_amount' => '0.00', 'sessions_used' => 0,
                    'created_at' => $now, 'updated_at' => $now,
                ];
                if ($k === 2 && mt_rand(0, 4) === 0) {
                    $rows['debts'][] = ['id' => $uuid(), 'gym_id' => $gym->id, 'gym_member_id' => $id, 'membership_id' => $msId,
                        'amount' => '1000.00', 'paid_amount' => '0.00', 'remaining' => '1000.00', 'created_at' => $now, 'updated_at' => $now];
                }
                if (! $money) {
                    continue;
                }
                $rows['payments'][] = ['id' => $uuid(), 'gym_id' => $gym->id, 'gym_member_id' => $id, 'membership_id' => $msId,
                    'amount' => '3000.00', 'currency' => 'DZD', 'status' => 'succeeded', 'payment_method' => 'cash', 'description' => 'Membership: Monthly',
                    'source' => 'membership', 'paid_at' => GymClock::addDays($today, $from).' 09:00:00', 'created_at' => $now, 'updated_at' => $now];
                if ($k === 2 && $to >= 0) {
                    foreach ([mt_rand(1, 30), mt_rand(31, 59)] as $ago) {
                        $rows['checkins'][] = ['id' => $uuid(), 'gym_id' => $gym->id, 'gym_member_id' => $id, 'membership_id' => $msId,
                            'method' => 'card', 'occurred_at' => Carbon::parse($today)->subDays($ago)->addHours(9)->format('Y-m-d H:i:s'),
                            'created_at' => $now, 'updated_at' => $now];
                    }
                }
            }
            $flush();
        }
        $flush(true);
        // Written without the model: the members' membership dates, as the server keeps them.
        App\Services\Members\MemberDates::refreshGym($gym->id);
    });
    DB::statement('ANALYZE');
}

/**
 * Sends one GET through the application's HTTP kernel (authentication and
 * gym access included) and gives [status, body, milliseconds] (a streamed
 * body is read whole within the time).
 *
 * @return array{0: int, 1: string, 2: float}
 */
function bench_get(Illuminate\Foundation\Application $app, string $path, string $token): array
{
    $kernel = $app->make(Illuminate\Contracts\Http\Kernel::class);
    $request = Request::create($path, 'GET', [], [], [], [
        'HTTP_ACCEPT' => 'application/json', 'HTTP_AUTHORIZATION' => "Bearer $token", 'REMOTE_ADDR' => '127.0.0.1',
    ]);
    $t = hrtime(true);
    $response = $kernel->handle($request);
    if ($response instanceof Symfony\Component\HttpFoundation\StreamedResponse) {
        // Written as it is read: the time includes sending the body.
        $body = '';
        ob_start(static function (string $piece) use (&$body): string {
            $body .= $piece;

            return '';
        }, 65536);
        $response->sendContent();
        ob_end_clean();
    } else {
        $body = (string) $response->getContent();
    }
    $ms = (hrtime(true) - $t) / 1e6;
    $kernel->terminate($request, $response);

    return [$response->getStatusCode(), $body, $ms];
}

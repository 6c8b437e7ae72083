<?php

namespace App\Console\Commands;

use App\Models\Gym;
use App\Services\Members\MemberDates;
use App\Services\Members\SearchName;
use App\Services\Shop\OrderLines;
use App\Support\GymClock;
use Illuminate\Console\Command;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Fills a gym with a year of made-up business, for trying the reports on a
 * gym of real size: members, their memberships and the payments for them,
 * debts and their repayments, single sessions, visits and shop sales, all
 * within the last 365 gym-local days (a fifth of the members joined before
 * them) and none after now. Busier in the evening and the early morning,
 * quieter on Fridays, growing by half over the year. The random numbers
 * come from a fixed seed (`--seed`, mixed with the gym's id): the same gym
 * and counts give the same rows, ids included, so a gym is seeded once.
 *
 * Rows are written straight to the tables in large inserts (not through the
 * services, which would take hours at this size); the members' visit counts
 * and last visits are worked out once at the end. Shop products are made
 * without counted stock, so no stock movements are needed.
 *
 * `--payments` counts every payment, the orders' included: one per order,
 * then single sessions and debt repayments, the rest for memberships.
 */
class SeedYearOfData extends Command
{
    protected $signature = 'tarvo:seed-year {gym : the gym\'s id}
        {--members=20000} {--payments=150000} {--checkins=300000} {--orders=50000} {--seed=20260315}';

    protected $description = 'Fill a gym with a year of made-up members, payments, visits and shop sales';

    private const DAYS = 365;

    /** Rows of one INSERT: well under the bound parameters SQLite and PostgreSQL take. */
    private const MAX_PARAMETERS = 30000;

    private Gym $gym;

    private string $now;

    private int $nowTs;

    /** @var list<int> UTC timestamp of each day's local midnight, oldest day first (index 0 = 364 days ago) */
    private array $midnights = [];

    /** @var list<string> each day's gym-local date */
    private array $dates = [];

    /** @var list<float> cumulative weights of the days */
    private array $dayWeights = [];

    /** First part of the ids made, and the number of the last one. */
    private int $idBase = 0;

    private int $serial = 0;

    /** @var array<string, \PDOStatement> prepared inserts, by table and number of rows */
    private array $statements = [];

    /** @var array<string, list<array<string, mixed>>> rows waiting to be written, by table */
    private array $pending = [];

    public function handle(): int
    {
        $gym = Gym::query()->find($this->argument('gym'));
        if ($gym === null) {
            $this->error('No gym has this id.');

            return self::FAILURE;
        }
        $counts = [];
        foreach (['members', 'payments', 'checkins', 'orders'] as $name) {
            $value = $this->option($name);
            if (! is_numeric($value) || (int) $value < 0) {
                $this->error("--$name must be a whole number, 0 or more.");

                return self::FAILURE;
            }
            $counts[$name] = (int) $value;
        }
        if ($counts['members'] === 0 && $counts['checkins'] > 0) {
            $this->error('Visits need members.');

            return self::FAILURE;
        }

        $this->gym = $gym;
        $this->nowTs = Carbon::now()->getTimestamp();
        $this->now = gmdate('Y-m-d H:i:s', $this->nowTs);
        // The gym's id in the seed: two gyms seeded in one database get rows of their own.
        mt_srand((int) $this->option('seed') + 7919 * (int) $gym->id);
        $this->idBase = mt_rand(0, 0x7fffffff);
        $this->calendar();
        $started = microtime(true);

        DB::connection()->disableQueryLog();
        $orders = $counts['orders'];
        // One order in a hundred is an app order canceled before it was handed over: no payment.
        $shopPayments = min($orders - intdiv($orders, 100), $counts['payments']);
        $rest = $counts['payments'] - $shopPayments;
        $dropIns = intdiv($rest, 10);
        $debtPayments = $counts['members'] > 0 ? intdiv($rest, 20) : 0;
        $memberships = $counts['members'] > 0 ? $rest - $dropIns - $debtPayments : 0;
        if ($counts['members'] === 0) {
            $dropIns = $rest;
        }

        // SQLite: a larger page cache while the indexes grow (256 MB), the connection's own one after.
        $sqlite = DB::connection()->getDriverName() === 'sqlite';
        $cache = $sqlite ? (int) DB::selectOne('PRAGMA cache_size')->cache_size : 0;
        if ($sqlite) {
            DB::statement('PRAGMA cache_size = -262144');
        }
        try {
            // One transaction: a single commit, and nothing left half-written if it fails.
            DB::transaction(function () use ($counts, $memberships, $debtPayments, $dropIns, $orders, $shopPayments): void {
                $this->seed($counts, $memberships, $debtPayments, $dropIns, $orders, $shopPayments);
            });
        } finally {
            if ($sqlite) {
                DB::statement("PRAGMA cache_size = $cache");
            }
        }
        if ($sqlite) {
            DB::statement('ANALYZE');
        }

        $this->info(sprintf(
            'Seeded gym %d in %.1f s: %d members, %d memberships, %d payments, %d visits, %d single sessions, %d orders.',
            $gym->id,
            microtime(true) - $started,
            $counts['members'],
            $memberships,
            $counts['payments'],
            $counts['checkins'],
            $dropIns,
            $orders
        ));

        return self::SUCCESS;
    }

    /** @param  array<string, int>  $counts */
    private function seed(array $counts, int $memberships, int $debtPayments, int $dropIns, int $orders, int $shopPayments): void
    {
        $catalog = $this->catalog();
        $members = $this->members($counts['members']);
        $this->memberships($members, $catalog['plans'], $memberships, $debtPayments);
        $this->dropIns($catalog['drop_in_type'], $dropIns);
        $this->checkins($members, $counts['checkins']);
        $this->orders($members, $catalog['products'], $orders, $shopPayments);
        $this->flush();
        $this->visitTotals();
        // The memberships were written without the model: their dates on the members' rows.
        MemberDates::refreshGym($this->gym->id);
        // The order lines too: their orders' instants and shares, for the shop report.
        OrderLines::refreshGym($this->gym->id);
    }

    // ---- the year's calendar ------------------------------------------

    /** The last 365 gym-local days, their midnights and how busy each is. */
    private function calendar(): void
    {
        $zone = GymClock::zone($this->gym);
        $today = GymClock::today($this->gym);
        $total = 0.0;
        for ($i = 0; $i < self::DAYS; $i++) {
            $date = GymClock::addDays($today, $i - (self::DAYS - 1));
            $midnight = Carbon::createFromFormat('!Y-m-d', $date, $zone);
            $this->dates[] = $date;
            $this->midnights[] = $midnight->getTimestamp();
            // Fridays are quiet, weekends a little lighter; the gym grows by half over the year.
            $weekday = (int) $midnight->format('N');
            $total += match ($weekday) {
                5 => 0.45, 6, 7 => 0.85, default => 1.0
            } * (1 + 0.5 * $i / self::DAYS);
            $this->dayWeights[] = $total;
        }
    }

    /** A day of the year (its index), busy days more often. */
    private function day(): int
    {
        $pick = mt_rand() / mt_getrandmax() * end($this->dayWeights);
        $low = 0;
        $high = self::DAYS - 1;
        while ($low < $high) {
            $mid = intdiv($low + $high, 2);
            if ($this->dayWeights[$mid] < $pick) {
                $low = $mid + 1;
            } else {
                $high = $mid;
            }
        }

        return $low;
    }

    /** Seconds after midnight of a moment the gym is open (06:00 to 23:00), mornings and evenings busiest. */
    private function time(): int
    {
        static $hours = null;
        if ($hours === null) {
            $weights = [6 => 4, 7 => 8, 8 => 7, 9 => 5, 10 => 4, 11 => 3, 12 => 4, 13 => 3, 14 => 3, 15 => 4, 16 => 6,
                17 => 9, 18 => 11, 19 => 11, 20 => 9, 21 => 6, 22 => 3];
            $hours = [];
            foreach ($weights as $hour => $weight) {
                array_push($hours, ...array_fill(0, $weight, $hour));
            }
        }

        return $hours[mt_rand(0, count($hours) - 1)] * 3600 + mt_rand(0, 3599);
    }

    /** A stored instant (UTC 'Y-m-d H:i:s') at a random open hour of a day of the year, never after now. */
    private function instant(int $day): string
    {
        return gmdate('Y-m-d H:i:s', min($this->nowTs, $this->midnights[$day] + $this->time()));
    }

    /**
     * A version 4 UUID from the seeded random numbers, in the order they are
     * made (a fixed random start, then a running number): the primary keys'
     * indexes grow at their end, which keeps large inserts fast.
     */
    private function uuid(): string
    {
        $serial = ++$this->serial;

        return sprintf(
            '%08x-%04x-4%03x-%04x-%06x%06x',
            $this->idBase,
            ($serial >> 12) & 0xffff,
            $serial & 0xfff,
            mt_rand(0, 0x3fff) | 0x8000,
            mt_rand(0, 0xffffff),
            mt_rand(0, 0xffffff)
        );
    }

    private static function money(int $cents): string
    {
        return sprintf('%d.%02d', intdiv($cents, 100), $cents % 100);
    }

    /** One of the values, by weight ([value => weight]). */
    private static function weighted(array $weights): string
    {
        $pick = mt_rand(1, (int) array_sum($weights));
        foreach ($weights as $value => $weight) {
            $pick -= $weight;
            if ($pick <= 0) {
                return (string) $value;
            }
        }

        return (string) array_key_last($weights);
    }

    private static function paymentMethod(): string
    {
        return self::weighted(['cash' => 78, 'card' => 8, 'baridimob' => 8, 'ccp' => 4, 'bank_transfer' => 2]);
    }

    // ---- writing ------------------------------------------------------

    /** Queues a row; a table's rows are written once there are enough for one large insert. */
    private function add(string $table, array $row): void
    {
        $this->pending[$table][] = $row;
        if (count($this->pending[$table]) * count($row) >= self::MAX_PARAMETERS) {
            // All of them: the rows this one refers to may still be waiting.
            $this->flush();
        }
    }

    /**
     * Writes a table's waiting rows in one INSERT, prepared once for each
     * table and number of rows (the query builder's insert spends more time
     * building the statement than the database takes to run it).
     */
    private function write(string $table): void
    {
        $rows = $this->pending[$table] ?? [];
        $this->pending[$table] = [];
        if ($rows === []) {
            return;
        }
        $columns = array_keys($rows[0]);
        $key = $table . ':' . count($rows);
        if (! isset($this->statements[$key])) {
            $grammar = DB::connection()->getQueryGrammar();
            $row = '(' . implode(', ', array_fill(0, count($columns), '?')) . ')';
            $this->statements[$key] = DB::connection()->getPdo()->prepare('insert into ' . $grammar->wrapTable($table)
                . ' (' . $grammar->columnize($columns) . ') values ' . implode(', ', array_fill(0, count($rows), $row)));
        }
        $values = [];
        foreach ($rows as $row) {
            foreach ($columns as $column) {
                $value = $row[$column];
                $values[] = is_bool($value) ? (int) $value : $value;
            }
        }
        $this->statements[$key]->execute($values);
    }

    /** Writes every queued row, the tables that others refer to first. */
    private function flush(): void
    {
        foreach (['plans', 'drop_in_types', 'products', 'gym_members', 'memberships', 'drop_ins', 'shop_orders', 'shop_order_items', 'debts', 'payments', 'checkins'] as $table) {
            $this->write($table);
        }
    }

    // ---- the rows -----------------------------------------------------

    /** @return array{plans: list<array{id: string, price: int, days: int, sessions: ?int, name: string}>, drop_in_type: array{id: string, name: string, price: int}, products: list<array{id: string, name: string, price: int, cost: int}>} */
    private function catalog(): array
    {
        $plans = [];
        foreach ([['Monthly', 300000, 30, null, 60], ['Quarterly', 800000, 90, null, 20], ['Yearly', 2800000, 365, null, 5], ['10 sessions', 250000, 60, 10, 15]] as [$name, $price, $days, $sessions, $weight]) {
            $plan = ['id' => $this->uuid(), 'name' => $name, 'price' => $price, 'days' => $days, 'sessions' => $sessions, 'weight' => $weight];
            $plans[] = $plan;
            $this->add('plans', ['id' => $plan['id'], 'gym_id' => $this->gym->id, 'name' => $name, 'price' => self::money($price), 'duration_days' => $days,
                'sessions_limit' => $sessions, 'features' => '[]', 'is_active' => true, 'created_at' => $this->now, 'updated_at' => $this->now]);
        }
        $type = ['id' => $this->uuid(), 'name' => 'Day pass', 'price' => 50000];
        $this->add('drop_in_types', ['id' => $type['id'], 'gym_id' => $this->gym->id, 'name' => $type['name'], 'price' => self::money($type['price']),
            'is_active' => true, 'created_at' => $this->now, 'updated_at' => $this->now]);
        $products = [];
        foreach (
            [['Water 50 cl', 'drink', 5000, 2500], ['Water 1.5 l', 'drink', 8000, 4500], ['Energy drink', 'drink', 25000, 15000],
            ['Isotonic drink', 'drink', 20000, 11000], ['Protein shake', 'drink', 40000, 22000], ['Protein bar', 'snack', 30000, 17000],
            ['Cereal bar', 'snack', 12000, 6000], ['Banana', 'snack', 6000, 3000], ['Whey 1 kg', 'supplement', 900000, 620000],
            ['Creatine 300 g', 'supplement', 450000, 300000], ['BCAA 250 g', 'supplement', 380000, 250000], ['Shaker', 'accessory', 80000, 40000],
            ['Towel', 'accessory', 120000, 60000], ['Gloves', 'accessory', 150000, 80000], ['Padlock', 'accessory', 60000, 30000],
            ['T-shirt', 'apparel', 200000, 110000]] as [$name, $category, $price, $cost]
        ) {
            $product = ['id' => $this->uuid(), 'name' => $name, 'price' => $price, 'cost' => $cost];
            $products[] = $product;
            $this->add('products', ['id' => $product['id'], 'gym_id' => $this->gym->id, 'name' => $name, 'category' => $category, 'unit' => 'piece',
                'price' => self::money($price), 'cost_price' => self::money($cost), 'stock' => null, 'is_active' => true,
                'created_at' => $this->now, 'updated_at' => $this->now]);
        }

        return ['plans' => $plans, 'drop_in_type' => $type, 'products' => $products];
    }

    /**
     * Members joined over the year (a few hundred before it: the gym's
     * regulars), a little more each month.
     *
     * @return list<array{id: string, joined: int}> with the day each joined (0 for the earlier ones)
     */
    private function members(int $count): array
    {
        $names = ['Amine', 'Sara', 'Yacine', 'Lina', 'Karim', 'Nadia', 'Omar', 'Rania', 'Walid', 'Imane', 'Bilal', 'Yasmine', 'Adel', 'Hélène',
            'Mehdi', 'Samia', 'Riad', 'Meriem', 'Sofiane', 'Amel', 'Nassim', 'Leila', 'Hakim', 'Kenza'];
        $families = ['Belkacem', 'Haddad', 'Amrani', 'Mansouri', 'Zerrouki', 'Bouzid', 'Cherif', 'Saidi', 'Kaci', 'Toumi', 'Hamidi', 'Ferhat',
            'Benali', 'Brahimi', 'Khelifi', 'Meziane', 'Rahmani', 'Slimani'];
        $alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
        $number = (int) DB::table('gym_members')->where('gym_id', $this->gym->id)->max('member_number');
        $members = [];
        for ($n = 0; $n < $count; $n++) {
            $id = $this->uuid();
            $early = mt_rand(0, 9) < 2;
            $day = $early ? 0 : $this->day();
            $joined = $early ? gmdate('Y-m-d H:i:s', $this->midnights[0] - mt_rand(1, 700) * 86400 + $this->time()) : $this->instant($day);
            $code = '';
            for ($i = 0; $i < 12; $i++) {
                $code .= $alphabet[mt_rand(0, 31)];
            }
            $name = $names[mt_rand(0, count($names) - 1)] . ' ' . $families[mt_rand(0, count($families) - 1)];
            $number++;
            $this->add('gym_members', [
                'id' => $id, 'gym_id' => $this->gym->id, 'member_number' => $number, 'full_name' => $name, 'search_name' => SearchName::of($name),
                'phone' => '+2135' . sprintf('%08d', $number), 'card_code' => $code, 'status' => mt_rand(0, 60) === 0 ? 'blocked' : 'active',
                'joined_at' => $joined, 'last_checkin_at' => null, 'checkins_count' => 0, 'created_at' => $joined, 'updated_at' => $this->now,
            ]);
            $members[] = ['id' => $id, 'joined' => $day];
        }

        return $members;
    }

    /**
     * Memberships spread over the year, each paid when sold (evenly spread
     * ones, one per debt payment, with half left owing, repaid later), a few
     * canceled or refunded.
     *
     * @param  list<array{id: string, joined: int}>  $members
     */
    private function memberships(array $members, array $plans, int $count, int $debtPayments): void
    {
        if ($members === [] || $count === 0) {
            return;
        }
        $weights = array_column($plans, 'weight');
        $today = end($this->dates);
        $owing = [];
        // Memberships left partly owing, evenly over the sales: one for each debt payment.
        $every = max(1, intdiv($count, max(1, $debtPayments)));
        for ($n = 0; $n < $count; $n++) {
            $member = $members[mt_rand(0, count($members) - 1)];
            $plan = $plans[(int) self::weighted($weights)];
            $day = max($member['joined'], $this->day());
            $start = $this->dates[$day];
            $end = GymClock::addDays($start, $plan['days'] - 1);
            $sold = $this->instant($day);
            $id = $this->uuid();
            $canceled = mt_rand(0, 99) < 2;
            $price = $plan['price'];
            $discount = mt_rand(0, 9) === 0 ? intdiv($price, 10) : 0;
            $due = $price - $discount;
            $owes = count($owing) < $debtPayments && $n % $every === 0 ? intdiv($due, 2) : 0;
            $paid = $due - $owes;
            $method = self::paymentMethod();
            $this->add('memberships', [
                'id' => $id, 'gym_id' => $this->gym->id, 'gym_member_id' => $member['id'], 'plan_id' => $plan['id'],
                'start_date' => $start, 'end_date' => $end,
                'status' => $canceled ? 'canceled' : ($end < $today ? 'expired' : 'active'),
                'payment_status' => 'paid', 'payment_method' => $method,
                'amount_paid' => self::money($paid), 'price' => self::money($price), 'discount_amount' => self::money($discount),
                'sessions_total' => $plan['sessions'], 'sessions_used' => $plan['sessions'] !== null ? mt_rand(0, $plan['sessions']) : 0,
                'canceled_at' => $canceled ? $this->instant(min(self::DAYS - 1, $day + mt_rand(0, 10))) : null,
                'created_at' => $sold, 'updated_at' => $this->now,
            ]);
            $refunded = $canceled && mt_rand(0, 1) === 0;
            $this->add('payments', $this->payment($member['id'], $paid, $sold, 'membership', 'Membership: ' . $plan['name'], $method) + [
                'membership_id' => $id,
                'status' => $refunded ? 'refunded' : 'succeeded',
                'refunded_at' => $refunded ? $this->instant(min(self::DAYS - 1, $day + mt_rand(0, 10))) : null,
            ]);
            if ($owes > 0) {
                $owing[] = [$member['id'], $id, $owes, $day];
            }
        }
        // Each debt is repaid some days later, one in ten only by half so far.
        foreach ($owing as $k => [$memberId, $membershipId, $cents, $day]) {
            $repaidDay = min(self::DAYS - 1, $day + mt_rand(1, 45));
            $repaid = $k % 10 === 9 ? intdiv($cents, 2) : $cents;
            $this->add('debts', ['id' => $this->uuid(), 'gym_id' => $this->gym->id, 'gym_member_id' => $memberId, 'membership_id' => $membershipId,
                'amount' => self::money($cents), 'paid_amount' => self::money($repaid), 'remaining' => self::money($cents - $repaid),
                'description' => 'Left to pay', 'settled_at' => $repaid === $cents ? $this->instant($repaidDay) : null,
                'created_at' => $this->instant($day), 'updated_at' => $this->now]);
            $this->add('payments', $this->payment($memberId, $repaid, $this->instant($repaidDay), 'debt', 'Debt repayment', self::paymentMethod()) + [
                'membership_id' => null, 'status' => 'succeeded', 'refunded_at' => null,
            ]);
        }
        // Fewer memberships than debt payments asked for: the rest are other takings.
        for ($n = count($owing); $n < $debtPayments; $n++) {
            $this->add('payments', $this->payment(null, 100000, $this->instant($this->day()), 'other', 'Other', 'cash') + [
                'membership_id' => null, 'status' => 'succeeded', 'refunded_at' => null,
            ]);
        }
    }

    /** @return array<string, mixed> a payment's row, but for membership_id, status and refunded_at */
    private function payment(?string $memberId, int $cents, string $at, string $source, string $description, string $method): array
    {
        return ['id' => $this->uuid(), 'gym_id' => $this->gym->id, 'gym_member_id' => $memberId, 'gym_drop_in_id' => null, 'shop_order_id' => null,
            'amount' => self::money($cents), 'currency' => $this->gym->currency ?: 'DZD', 'payment_method' => $method, 'description' => $description,
            'source' => $source, 'paid_at' => $at, 'created_at' => $at, 'updated_at' => $this->now];
    }

    /** Single sessions sold over the year (one in fifty canceled), each with its payment. */
    private function dropIns(array $type, int $count): void
    {
        for ($n = 0; $n < $count; $n++) {
            $at = $this->instant($this->day());
            $id = $this->uuid();
            $canceled = mt_rand(0, 49) === 0;
            $this->add('drop_ins', ['id' => $id, 'gym_id' => $this->gym->id, 'gym_drop_in_type_id' => $type['id'], 'type_name' => $type['name'],
                'amount' => self::money($type['price']), 'name' => null, 'occurred_at' => $at, 'canceled_at' => $canceled ? $at : null,
                'created_at' => $at, 'updated_at' => $this->now]);
            $this->add('payments', array_merge($this->payment(null, $type['price'], $at, 'drop_in', 'Single session: ' . $type['name'], 'cash'), [
                'gym_drop_in_id' => $id, 'membership_id' => null, 'status' => $canceled ? 'refunded' : 'succeeded', 'refunded_at' => $canceled ? $at : null,
            ]));
        }
    }

    /**
     * Visits over the year by members who had joined by then, mostly by card
     * and fingerprint; one in a hundred voided.
     *
     * @param  list<array{id: string, joined: int}>  $members
     */
    private function checkins(array $members, int $count): void
    {
        if ($members === []) {
            return;
        }
        // Made in time order: the index of the visits by time grows at its end.
        $times = [];
        $who = [];
        for ($n = 0; $n < $count; $n++) {
            $who[$n] = mt_rand(0, count($members) - 1);
            $times[$n] = min($this->nowTs, $this->midnights[max($members[$who[$n]]['joined'], $this->day())] + $this->time());
        }
        array_multisort($times, SORT_NUMERIC, $who);
        foreach ($times as $n => $time) {
            $at = gmdate('Y-m-d H:i:s', $time);
            $voided = mt_rand(0, 99) === 0;
            $this->add('checkins', ['id' => $this->uuid(), 'gym_id' => $this->gym->id, 'gym_member_id' => $members[$who[$n]]['id'], 'membership_id' => null,
                'method' => self::weighted(['card' => 35, 'biometric' => 25, 'member_qr' => 20, 'manual' => 12, 'code' => 5, 'face' => 3]),
                'occurred_at' => $at, 'voided_at' => $voided ? $at : null, 'void_reason' => $voided ? 'Scanned twice' : null,
                'created_at' => $at, 'updated_at' => $this->now]);
        }
    }

    /**
     * Shop sales over the year, one to four lines each, one in four to a
     * member: desk sales, each paid by one payment ($paid of them), and
     * members' app orders canceled before they were handed over (one in a
     * hundred, and any beyond the payments asked for).
     *
     * @param  list<array{id: string, joined: int}>  $members
     */
    private function orders(array $members, array $products, int $count, int $paid): void
    {
        $number = (int) DB::table('shop_orders')->where('gym_id', $this->gym->id)->max('number');
        $paidSoFar = 0;
        for ($n = 0; $n < $count; $n++) {
            $id = $this->uuid();
            $at = $this->instant($this->day());
            $subtotal = 0;
            $items = [];
            $lines = mt_rand(1, 4);
            for ($position = 0; $position < $lines; $position++) {
                $product = $products[mt_rand(0, mt_rand(0, 1) === 0 ? 7 : count($products) - 1)];
                $quantity = mt_rand(0, 4) === 0 ? 2 : 1;
                $subtotal += $product['price'] * $quantity;
                $items[] = ['id' => $this->uuid(), 'gym_id' => $this->gym->id, 'shop_order_id' => $id, 'product_id' => $product['id'],
                    'name' => $product['name'], 'unit' => 'piece', 'quantity' => $quantity, 'unit_price' => self::money($product['price']),
                    'cost_price' => self::money($product['cost']), 'total' => self::money($product['price'] * $quantity), 'refunded_quantity' => 0,
                    'position' => $position, 'created_at' => $at, 'updated_at' => $at];
            }
            $canceled = $n % 100 === 99 || $paidSoFar >= $paid;
            $method = self::weighted(['cash' => 85, 'card' => 10, 'baridimob' => 5]);
            $memberId = $members !== [] && mt_rand(0, 3) === 0 ? $members[mt_rand(0, count($members) - 1)]['id'] : null;
            $number++;
            $this->add('shop_orders', ['id' => $id, 'gym_id' => $this->gym->id, 'number' => $number, 'source' => $canceled ? 'app' : 'desk',
                'status' => $canceled ? 'canceled' : 'completed', 'gym_member_id' => $memberId, 'subtotal' => self::money($subtotal), 'discount' => '0.00',
                'total' => self::money($subtotal), 'amount_paid' => self::money($canceled ? 0 : $subtotal), 'payment_method' => $method,
                'refunded_amount' => '0.00', 'completed_at' => $canceled ? null : $at, 'canceled_at' => $canceled ? $at : null,
                'created_at' => $at, 'updated_at' => $this->now]);
            // After their order: a write of the lines comes with the orders waiting.
            foreach ($items as $item) {
                $this->add('shop_order_items', $item);
            }
            if (! $canceled) {
                $paidSoFar++;
                $this->add('payments', array_merge($this->payment($memberId, $subtotal, $at, 'shop', 'Order #' . $number, $method), [
                    'shop_order_id' => $id, 'membership_id' => null, 'status' => 'succeeded', 'refunded_at' => null,
                ]));
            }
        }
    }

    /** Each member's visit count and last visit, from the visits not voided. */
    private function visitTotals(): void
    {
        $visits = static fn () => DB::table('checkins as c')->whereColumn('c.gym_id', 'gym_members.gym_id')
            ->whereColumn('c.gym_member_id', 'gym_members.id')->whereNull('c.voided_at');
        DB::table('gym_members')->where('gym_id', $this->gym->id)->update([
            'checkins_count' => DB::raw('(' . $visits()->selectRaw('count(*)')->toSql() . ')'),
            'last_checkin_at' => DB::raw('(' . $visits()->selectRaw('max(c.occurred_at)')->toSql() . ')'),
        ]);
    }
}

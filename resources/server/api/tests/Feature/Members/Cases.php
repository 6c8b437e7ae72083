<?php

namespace Tests\Feature\Members;

use App\Models\Checkin;
use App\Models\Debt;
use App\Models\DropIn;
use App\Models\Group;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Plan;
use App\Support\GymClock;
use Illuminate\Support\Carbon;

/**
 * The shared JSON cases of /tests/cases (the desk's offline rules run the
 * same files): reading them, freezing the clock on their today, loading
 * their fixture gym, and resolving their relative dates ({"days": n}, with
 * an optional gym-local "time" for instants).
 */
final class Cases
{
    public static function read(string $name): array
    {
        $file = dirname(__DIR__, 6) . '/tests/cases/' . $name;

        return json_decode((string) file_get_contents($file), true, 512, JSON_THROW_ON_ERROR);
    }

    /** Freezes now at the cases' today and time in their zone. */
    public static function freeze(array $doc): void
    {
        Carbon::setTestNow(Carbon::createFromFormat('Y-m-d H:i', $doc['today'] . ' ' . ($doc['now_time'] ?? '12:00'), $doc['timezone'])->utc());
    }

    /** A relative date or instant of the cases as stored ('YYYY-MM-DD', or a UTC instant). */
    public static function resolve(mixed $value, Gym $gym): mixed
    {
        if (! is_array($value) || ! array_key_exists('days', $value)) {
            return is_array($value) ? array_map(static fn ($v) => self::resolve($v, $gym), $value) : $value;
        }
        $date = GymClock::addDays($gym->today(), (int) $value['days']);
        if (! isset($value['time'])) {
            return $date;
        }

        return Carbon::createFromFormat('Y-m-d H:i', $date . ' ' . $value['time'], GymClock::zone($gym))->utc();
    }

    /** The expected value of a relative date or instant as the API answers it. */
    public static function answer(mixed $value, Gym $gym): mixed
    {
        $resolved = self::resolve($value, $gym);
        if ($resolved instanceof Carbon) {
            return $resolved->toIso8601ZuluString();
        }

        return is_array($resolved) ? array_map(static fn ($v) => $v instanceof Carbon ? $v->toIso8601ZuluString() : $v, $resolved) : $resolved;
    }

    /** Loads the cases' plans, groups, members, memberships, debts and visits into the gym. */
    public static function load(array $doc, Gym $gym): void
    {
        $gym->forceFill(['timezone' => $doc['timezone'], 'currency' => $doc['currency'] ?? 'DZD'])->save();
        foreach ($doc['plans'] ?? [] as $plan) {
            $row = (new Plan())->forceFill(array_diff_key($plan, ['deleted' => 1]) + ['gym_id' => $gym->id, 'features' => []]);
            $row->save();
            if ($plan['deleted'] ?? false) {
                $row->delete();
            }
        }
        foreach ($doc['groups'] ?? [] as $group) {
            $row = (new Group())->forceFill(['id' => $group['id'], 'gym_id' => $gym->id, 'name' => $group['name'], 'capacity' => $group['capacity'] ?? null, 'schedule' => []]);
            $row->save();
            if ($group['deleted'] ?? false) {
                $row->delete();
            }
        }
        foreach ($doc['members'] as $m) {
            $binned = $m['binned'] ?? false;
            $created = $m['created_at'] ?? $m['joined_at'] ?? null;
            $created = $created !== null ? self::resolve($created, $gym) : Carbon::now();
            $member = new Member([
                'id' => $m['id'],
                'gym_id' => $gym->id,
                'member_number' => $m['member_number'],
                'full_name' => $m['full_name'],
                'phone' => $m['phone'] ?? null,
                'badge_number' => $m['badge_number'] ?? null,
                'status' => $m['status'] ?? 'active',
                'card_code' => $m['card_code'] ?? Member::newCardCode(),
                'medical_expires_on' => isset($m['medical_expires_on']) ? self::resolve($m['medical_expires_on'], $gym) : null,
                'license_expires_on' => isset($m['license_expires_on']) ? self::resolve($m['license_expires_on'], $gym) : null,
                'joined_at' => $created,
                'deleted_at' => $binned ? Carbon::now()->subDay() : null,
                'purge_at' => $binned ? Carbon::now()->addDays(6) : null,
            ]);
            $member->created_at = $created;
            $member->save();
        }
        foreach ($doc['memberships'] ?? [] as $ms) {
            $row = new Membership([
                'id' => $ms['id'],
                'gym_id' => $gym->id,
                'gym_member_id' => is_int($ms['member']) ? self::memberId($doc, $ms['member']) : $ms['member'],
                'plan_id' => $ms['plan_id'] ?? null,
                'group_id' => $ms['group_id'] ?? null,
                'start_date' => self::resolve($ms['start_date'], $gym),
                'end_date' => self::resolve($ms['end_date'], $gym),
                'status' => $ms['status'] ?? 'active',
                'payment_status' => 'paid',
                'payment_method' => 'cash',
                'price' => $ms['price'] ?? 3000,
                'amount_paid' => $ms['amount_paid'] ?? 3000,
                'sessions_total' => $ms['sessions_total'] ?? null,
                'sessions_used' => $ms['sessions_used'] ?? 0,
            ]);
            $row->created_at = isset($ms['created_at']) ? self::resolve($ms['created_at'], $gym) : Carbon::now();
            $row->save();
        }
        foreach ($doc['debts'] ?? [] as $debt) {
            Debt::query()->create([
                'gym_id' => $gym->id,
                'gym_member_id' => self::memberId($doc, $debt['member']),
                'amount' => $debt['amount'],
                'paid_amount' => $debt['paid_amount'],
                'remaining' => $debt['amount'] - $debt['paid_amount'],
                'settled_at' => $debt['settled'] ? Carbon::now() : null,
            ]);
        }
        foreach ($doc['checkins'] ?? [] as $visit) {
            $at = self::resolve($visit['at'], $gym);
            Checkin::query()->create([
                'gym_id' => $gym->id,
                'gym_member_id' => self::memberId($doc, $visit['member']),
                'method' => 'manual',
                'occurred_at' => $at,
                'voided_at' => ($visit['voided'] ?? false) ? $at->copy()->addMinute() : null,
            ]);
        }
        // What recording a visit keeps on the member: the last one and the count.
        foreach (Member::query()->where('gym_id', $gym->id)->get() as $member) {
            $visits = Checkin::query()->where('gym_id', $gym->id)->where('gym_member_id', $member->id)->whereNull('voided_at');
            $member->forceFill(['last_checkin_at' => (clone $visits)->max('occurred_at'), 'checkins_count' => $visits->count()])->save();
        }
    }

    /**
     * Loads the cases as load() does, but the visits as the desk recorded them
     * (their ids, methods and void reasons), and the single sessions sold.
     */
    public static function loadDay(array $doc, Gym $gym): void
    {
        self::load(array_diff_key($doc, ['checkins' => 1]), $gym);
        foreach ($doc['checkins'] ?? [] as $visit) {
            $at = self::resolve($visit['at'], $gym);
            Checkin::query()->create(['id' => $visit['id'], 'gym_id' => $gym->id, 'gym_member_id' => self::memberId($doc, $visit['member']),
                'method' => $visit['method'], 'occurred_at' => $at, 'voided_at' => ($visit['voided'] ?? false) ? $at->copy()->addMinute() : null,
                'void_reason' => $visit['void_reason'] ?? null]);
        }
        foreach ($doc['drop_ins'] ?? [] as $session) {
            $at = self::resolve($session['at'], $gym);
            DropIn::query()->create(['id' => $session['id'], 'gym_id' => $gym->id, 'type_name' => $session['type_name'], 'name' => $session['name'],
                'amount' => $session['amount'], 'occurred_at' => $at, 'canceled_at' => ($session['canceled'] ?? false) ? $at->copy()->addMinute() : null]);
        }
    }

    private static function memberId(array $doc, int $number): string
    {
        foreach ($doc['members'] as $m) {
            if ($m['member_number'] === $number) {
                return $m['id'];
            }
        }

        throw new \RuntimeException("no member #$number in the cases");
    }
}

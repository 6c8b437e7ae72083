<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Models\Debt;
use App\Models\Group;
use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Models\Plan;
use App\Support\GymClock;
use App\Support\Money;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * Sells a membership to a member: the membership, the payment of what was
 * paid now (when above 0) and the debt of what remains (when the price is
 * above what was paid, linked to the membership), in one transaction. The
 * desk's offline sale follows the same rules and gives the same values:
 *
 * - `plan_id`, when given, names a plan of the gym that is not deleted,
 *   else "plan_not_found"; its days, time slots, weekly limit and sections
 *   are copied onto the membership;
 * - `group_id`, when given, names a group of the gym that is not deleted,
 *   else "group_not_found"; a group with a capacity that as many other
 *   members (outside the bin) as its capacity hold a membership of, active
 *   today, is "group_full";
 * - start: `start_date`, else the day after the latest end among the
 *   member's active memberships that end today or later, else today;
 * - end: `end_date`, else the start plus `duration_days` (else the plan's
 *   duration, else 0) days, a duration below 1 being "duration_required";
 *   an end before the start is "end_before_start";
 * - money (in cents): price = `price` when given; paid = `amount_paid` when
 *   given, else the price, else the plan's price, else 0; the final price
 *   is the price, else what was paid; paid above it is
 *   "paid_more_than_price";
 * - sessions: `sessions_total` when the terms have it (null = unlimited),
 *   else the plan's limit; sections: the terms' non-empty list, null for an
 *   empty one, else the plan's.
 *
 * Refusals are 422 with their code; nothing is written then. The ids of the
 * membership (`id`) and of its debt (`debt_id`) may come from the desk: a
 * well-formed UUID that no row has yet is kept, else one is made.
 */
final class MembershipSale
{
    public const PAYMENT_METHODS = ['cash', 'ccp', 'baridimob', 'card', 'bank_transfer', 'other'];

    /**
     * @param  array<string, mixed>  $terms  the sale body (validated)
     * @param  string  $errorPrefix  prefix of the field names in errors ("membership." inside a member's creation)
     * @return array{membership: Membership, payment: ?Payment, debt: ?Debt}
     */
    public function sell(Gym $gym, Member $member, array $terms, ?int $by, ?DateTimeInterface $at = null, string $errorPrefix = ''): array
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $today = GymClock::today($gym);

        $ids = $this->ids($terms, $errorPrefix);

        $plan = null;
        if (($terms['plan_id'] ?? null) !== null) {
            $plan = Plan::query()->where('gym_id', $gym->id)->whereKey((string) $terms['plan_id'])->first();
            if ($plan === null) {
                throw $this->refuse('plan_not_found');
            }
        }

        $group = null;
        if (($terms['group_id'] ?? null) !== null) {
            $group = Group::query()->where('gym_id', $gym->id)->whereKey((string) $terms['group_id'])->first();
            if ($group === null) {
                throw $this->refuse('group_not_found');
            }
            if ($group->capacity !== null && self::groupMembers($gym, $group, $member, $today) >= (int) $group->capacity) {
                throw $this->refuse('group_full');
            }
        }

        $start = $terms['start_date'] ?? null;
        if ($start === null) {
            $runningEnd = Membership::query()
                ->where('gym_id', $gym->id)->where('gym_member_id', $member->id)
                ->where('status', Membership::ACTIVE)->where('end_date', '>=', $today)
                ->max('end_date');
            $start = $runningEnd !== null ? GymClock::addDays((string) $runningEnd, 1) : $today;
        }

        $end = $terms['end_date'] ?? null;
        if ($end === null) {
            $days = (int) ($terms['duration_days'] ?? $plan?->duration_days ?? 0);
            if ($days < 1) {
                throw $this->refuse('duration_required');
            }
            $end = GymClock::addDays($start, $days);
        }
        if ($end < $start) {
            throw $this->refuse('end_before_start');
        }

        $price = isset($terms['price']) ? Money::cents($terms['price']) : null;
        $paid = isset($terms['amount_paid']) ? Money::cents($terms['amount_paid'])
            : ($price ?? ($plan !== null ? Money::cents($plan->price) : 0));
        $final = $price ?? $paid;
        if ($paid > $final) {
            throw $this->refuse('paid_more_than_price');
        }

        $method = $terms['payment_method'] ?? 'cash';
        $description = $plan !== null ? 'Membership: ' . $plan->name : 'Membership';
        $sections = array_key_exists('section_ids', $terms)
            ? ($terms['section_ids'] === null || $terms['section_ids'] === [] ? null : array_values($terms['section_ids']))
            : $plan?->section_ids;

        return DB::transaction(function () use ($gym, $member, $terms, $by, $now, $ids, $plan, $group, $start, $end, $paid, $final, $method, $description, $sections): array {
            $membership = new Membership([
                'id' => $ids['id'],
                'gym_id' => $gym->id,
                'gym_member_id' => $member->id,
                'user_id' => null,
                'plan_id' => $plan?->id,
                'group_id' => $group?->id,
                'start_date' => $start,
                'end_date' => $end,
                'status' => Membership::ACTIVE,
                'payment_status' => 'paid',
                'payment_method' => $method,
                'amount_paid' => Money::value($paid),
                'price' => Money::value($final),
                'discount_amount' => 0,
                'sessions_total' => array_key_exists('sessions_total', $terms) ? $terms['sessions_total'] : $plan?->sessions_limit,
                'sessions_used' => 0,
                'allowed_days' => $plan?->allowed_days,
                'time_slots' => $plan?->time_slots,
                'weekly_limit' => $plan?->weekly_limit,
                'section_ids' => $sections,
                'notes' => $terms['notes'] ?? null,
                'approved_by' => $by,
            ]);
            $membership->created_at = $now;
            $membership->save();

            $payment = null;
            if ($paid > 0) {
                $payment = Payments::record(
                    $gym,
                    ['gym_member_id' => $member->id, 'membership_id' => $membership->id],
                    $paid,
                    'membership',
                    $method,
                    $description,
                    $now,
                    $by
                );
            }

            $debt = null;
            if ($final > $paid) {
                $debt = new Debt([
                    'id' => $ids['debt_id'],
                    'gym_id' => $gym->id,
                    'gym_member_id' => $member->id,
                    'membership_id' => $membership->id,
                    'amount' => Money::value($final - $paid),
                    'paid_amount' => 0,
                    'remaining' => Money::value($final - $paid),
                    'description' => $description,
                    'created_by' => $by,
                ]);
                $debt->created_at = $now;
                $debt->save();
            }

            return ['membership' => $membership, 'payment' => $payment, 'debt' => $debt];
        });
    }

    /** Other members (outside the bin) holding a membership of the group that is active today. */
    public static function groupMembers(Gym $gym, Group $group, Member $member, string $today): int
    {
        $memberships = DB::table('memberships')
            ->where('memberships.gym_id', $gym->id)
            ->where('memberships.group_id', $group->id)
            ->where('memberships.gym_member_id', '!=', $member->id);

        return ActiveMemberships::on($memberships, $today, 'memberships.')
            ->join('gym_members', 'gym_members.id', '=', 'memberships.gym_member_id')
            ->whereNull('gym_members.deleted_at')
            ->distinct()
            ->count('memberships.gym_member_id');
    }

    /**
     * The membership's and the debt's ids: the desk's when well formed and
     * unused, else new ones; an id some row already has is a field error.
     *
     * @return array{id: string, debt_id: string}
     */
    private function ids(array $terms, string $prefix): array
    {
        $errors = [];
        $out = [];
        foreach (['id' => 'memberships', 'debt_id' => 'debts'] as $field => $table) {
            $id = RowIds::given($terms[$field] ?? null);
            if ($id !== null && DB::table($table)->where('id', $id)->exists()) {
                $errors[$prefix . $field][] = __('members.fields.idTaken');
            }
            $out[$field] = $id ?? (string) Str::uuid();
        }
        if ($errors !== []) {
            throw MemberFields::invalid($errors);
        }

        return $out;
    }

    private function refuse(string $code): ApiException
    {
        return new ApiException(422, $code, __('members.errors.' . $code));
    }
}

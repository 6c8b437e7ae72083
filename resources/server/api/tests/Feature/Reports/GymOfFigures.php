<?php

namespace Tests\Feature\Reports;

use App\Models\Checkin;
use App\Models\Debt;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Payment;
use App\Models\Plan;
use App\Models\SubscriptionRequest;
use App\Support\GymClock;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;

/**
 * One gym in Algiers (UTC+1) on Sunday 15 March 2026 at 12:00 local time
 * with known figures for 1–15 March. Rows near midnight sit on the other
 * side of the period's edges in UTC than in the gym's calendar.
 *
 * Payments received in the period that still stand: 1200 shop cash (00:10
 * on 1 March, still 28 February in UTC), 3000 membership cash, 500 debt
 * cash, 800.50 single session by card (00:30 on 15 March): 5500.50 in 4.
 * Outside: 100 at 23:50 on 28 February, a 2000 paid in February and
 * refunded on 6 March, a neighbour gym's payment. Given back: that 2000
 * and a 300 shop refund (a February one is outside): 2300 in 2.
 *
 * Debts: Amine owes 750 + 500; Dalia's debt is paid up but not settled;
 * Farid's is settled; Karim (in the bin) owes 400: 1250 owed by 1 member.
 *
 * Memberships sold in the period: Monthly to Amine (3000, active), Monthly
 * to Sara (3000, canceled), a custom one to Dalia (2500, ends 20 March),
 * Quarterly to Emna at 00:30 on 15 March (8000, 5000 paid): 4 worth 16500,
 * 1 canceled. Active today: those of Amine, Dalia and Emna, Sara's
 * Quarterly sold in February (ends 22 March) and Emna's older one (ends 18
 * March): 5, of which 3 end within 7 days; Karim's active one is in the bin.
 * Members: 5 besides Karim, 4 with an active membership, 2 whose current
 * one ends within 7 days (Emna's current one ends in June).
 */
trait GymOfFigures
{
    use SignsInGymOwner;

    /** @var array<string, Member> */
    protected array $members = [];

    /** @var array<string, Plan> */
    protected array $plans = [];

    protected function openGymOfFigures(): void
    {
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        $this->gym->forceFill(['timezone' => 'Africa/Algiers', 'currency' => 'DZD'])->save();
        Carbon::setTestNow('2026-03-15 11:00:00');

        foreach (['Amine', 'Sara', 'Dalia', 'Emna', 'Farid'] as $name) {
            $this->members[$name] = Member::factory()->gym($this->gym)->create(['full_name' => $name]);
        }
        $this->members['Karim'] = Member::factory()->gym($this->gym)->binned()->create(['full_name' => 'Karim']);
        $this->plans['Monthly'] = Plan::factory()->gym($this->gym)->create(['name' => 'Monthly', 'price' => 3000]);
        $this->plans['Quarterly'] = Plan::factory()->gym($this->gym)->create(['name' => 'Quarterly', 'price' => 8000]);

        $this->pay('shop', 1200, '2026-03-01 00:10');
        $this->pay('membership', 3000, '2026-03-02 10:00', 'Amine');
        $this->pay('debt', 500, '2026-03-10 09:00', 'Amine');
        $this->pay('drop_in', 800.5, '2026-03-15 00:30', null, 'card');
        $this->pay('other', 100, '2026-02-28 23:50', null, null);
        $this->pay('membership', 2000, '2026-02-20 10:00', 'Sara', 'cash', ['status' => Payment::REFUNDED, 'refunded_at' => self::local('2026-03-06 10:00')]);
        $neighbour = Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        Payment::factory()->create(['gym_id' => $neighbour->gym_id, 'gym_member_id' => $neighbour->id, 'paid_at' => self::local('2026-03-05 10:00')]);

        $this->shopRefund(300, '2026-03-12 17:00');
        $this->shopRefund(90, '2026-02-27 17:00');

        Debt::factory()->member($this->members['Amine'])->create(['amount' => 1000, 'paid_amount' => 250, 'remaining' => 750]);
        Debt::factory()->member($this->members['Amine'])->create(['amount' => 500, 'paid_amount' => 0, 'remaining' => 500]);
        Debt::factory()->member($this->members['Dalia'])->create(['amount' => 300, 'paid_amount' => 300, 'remaining' => 0]);
        Debt::factory()->member($this->members['Farid'])->create(['amount' => 800, 'paid_amount' => 0, 'remaining' => 800, 'settled_at' => Carbon::now()]);
        Debt::factory()->member($this->members['Karim'])->create(['amount' => 400, 'paid_amount' => 0, 'remaining' => 400]);

        $this->sell('Amine', 'Monthly', 3000, '2026-03-02 10:00', '2026-03-02', '2026-04-01');
        $this->sell('Sara', 'Monthly', 3000, '2026-03-10 11:00', '2026-03-10', '2026-04-09', ['status' => Membership::CANCELED, 'canceled_at' => Carbon::now()]);
        $this->sell('Dalia', null, 2500, '2026-03-14 18:00', '2026-03-14', '2026-03-20');
        $this->sell('Emna', 'Quarterly', 8000, '2026-03-15 00:30', '2026-03-15', '2026-06-12', ['amount_paid' => 5000]);
        $this->sell('Sara', 'Quarterly', 8000, '2026-02-10 10:00', '2026-02-10', '2026-03-22');
        $this->sell('Emna', 'Monthly', 3000, '2026-02-16 10:00', '2026-02-16', '2026-03-18');
        $this->sell('Farid', 'Monthly', 3000, '2026-02-28 23:50', '2026-01-29', '2026-02-28');
        $this->sell('Karim', 'Monthly', 3000, '2026-02-20 10:00', '2026-03-01', '2026-03-30');

        // Today's visits: two count (one at 00:10, still the 14th in UTC),
        // a voided one does not, nor one at 23:30 yesterday.
        foreach ([['2026-03-15 09:00', false], ['2026-03-15 00:10', false], ['2026-03-15 10:00', true], ['2026-03-14 23:30', false]] as [$at, $voided]) {
            Checkin::factory()->member($this->members['Amine'])->create(['occurred_at' => self::local($at), 'voided_at' => $voided ? Carbon::now() : null]);
        }

        $app = Accounts::user();
        SubscriptionRequest::factory()->gym($this->gym)->by($app)->count(2)->create();
        SubscriptionRequest::factory()->gym($this->gym)->by($app)->create(['status' => SubscriptionRequest::APPROVED]);
    }

    /** A gym-local date and time ('Y-m-d H:i') as a UTC instant. */
    protected static function local(string $at): Carbon
    {
        return Carbon::createFromFormat('Y-m-d H:i', $at, 'Africa/Algiers')->utc();
    }

    protected function pay(string $source, int|float $amount, string $at, ?string $member = null, ?string $method = 'cash', array $extra = []): Payment
    {
        $payment = Payment::factory()->make(array_merge([
            'gym_id' => $this->gym->id,
            'gym_member_id' => $member === null ? null : $this->members[$member]->id,
            'source' => $source,
            'amount' => $amount,
            'payment_method' => $method,
            'paid_at' => self::local($at),
        ], $extra));
        $payment->created_at = self::local($at);
        $payment->save();

        return $payment;
    }

    private function shopRefund(int $amount, string $at): void
    {
        $order = Str::uuid()->toString();
        $number = (int) DB::table('shop_orders')->where('gym_id', $this->gym->id)->max('number') + 1;
        DB::table('shop_orders')->insert(['id' => $order, 'gym_id' => $this->gym->id, 'number' => $number, 'status' => 'completed',
            'subtotal' => $amount, 'total' => $amount, 'amount_paid' => $amount, 'created_at' => self::local($at), 'updated_at' => self::local($at)]);
        DB::table('shop_refunds')->insert(['id' => Str::uuid()->toString(), 'gym_id' => $this->gym->id, 'shop_order_id' => $order,
            'value' => $amount, 'amount' => $amount, 'payment_method' => 'cash', 'created_at' => self::local($at), 'updated_at' => self::local($at)]);
    }

    private function sell(string $member, ?string $plan, int $price, string $soldAt, string $start, string $end, array $extra = []): Membership
    {
        $membership = Membership::factory()->member($this->members[$member])->days($start, $end)->make(array_merge([
            'plan_id' => $plan === null ? null : $this->plans[$plan]->id,
            'price' => $price,
            'amount_paid' => $price,
        ], $extra));
        $membership->created_at = self::local($soldAt);
        $membership->save();

        return $membership;
    }

    /** Today as the gym sees it. */
    protected function today(): string
    {
        return GymClock::today($this->gym);
    }
}

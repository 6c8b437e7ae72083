<?php

namespace Tests\Feature\Members;

use App\Models\Member;
use App\Models\Membership;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\Artisan;
use Tests\Support\Accounts;
use Tests\TestCase;

/** memberships:expire marks the memberships whose last day has passed, in each gym's own time zone. */
class MembershipExpiryTest extends TestCase
{
    use RefreshDatabase;

    public function test_it_marks_what_ended_before_each_gyms_today_and_the_list_answers_the_same(): void
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        // 23:30 UTC on 15 March: already the 16th in Algiers, still the 15th in Los Angeles.
        Carbon::setTestNow(Carbon::parse('2026-03-15 23:30:00', 'UTC'));
        $owner = Accounts::user();
        $token = Accounts::token($owner);
        $algiers = Accounts::gym($owner, 'owner');
        $angeles = Accounts::gym($owner, 'owner', 'West Gym');
        $angeles->forceFill(['timezone' => 'America/Los_Angeles'])->save();

        $member = Member::factory()->gym($algiers)->create();
        $ended = Membership::factory()->member($member)->days('2026-02-14', '2026-03-15')->create();
        $canceled = Membership::factory()->member($member)->days('2026-01-01', '2026-01-30')->create(['status' => Membership::CANCELED]);
        $running = Membership::factory()->member(Member::factory()->gym($algiers)->create())->days('2026-03-16', '2026-04-14')->create();
        $west = Membership::factory()->member(Member::factory()->gym($angeles)->create())->days('2026-02-14', '2026-03-15')->create();

        $states = fn () => collect(['active', 'expiring', 'expired', 'none'])->mapWithKeys(fn ($state) => [$state => array_column(
            $this->getJson("/api/v1/gyms/{$algiers->id}/members?membership_state=$state", Accounts::bearer($token))->assertOk()->json('data'),
            'id'
        )])->all();
        $before = $states();

        $this->assertSame(0, Artisan::call('memberships:expire'));

        $status = fn (Membership $m) => $m->fresh()->status;
        $this->assertSame(
            [Membership::EXPIRED, Membership::CANCELED, Membership::ACTIVE, Membership::ACTIVE],
            [$status($ended), $status($canceled), $status($running), $status($west)]
        );
        // What the list shows comes from the dates, not from the status column.
        $this->assertSame([$member->id], $before['expired']);
        $this->assertSame($before, $states());

        // Once the 15th is over in Los Angeles too.
        Carbon::setTestNow(Carbon::parse('2026-03-16 07:30:00', 'UTC'));
        Artisan::call('memberships:expire');
        $this->assertSame(Membership::EXPIRED, $status($west));
    }

    public function test_it_runs_every_hour(): void
    {
        $events = collect(app(\Illuminate\Console\Scheduling\Schedule::class)->events())
            ->filter(fn ($event) => str_contains((string) $event->command, 'memberships:expire'));

        $this->assertCount(1, $events);
        $this->assertSame('0 * * * *', $events->first()->expression);
    }
}

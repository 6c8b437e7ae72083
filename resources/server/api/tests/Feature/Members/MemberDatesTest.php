<?php

namespace Tests\Feature\Members;

use App\Models\EditorDevice;
use App\Models\Member;
use App\Models\Membership;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\Artisan;
use Illuminate\Support\Facades\DB;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * The membership dates kept on the members' rows for the members list
 * (App\Services\Members\MemberDates) stay what the memberships say through
 * every write of a membership, and the list's answers built on them follow
 * the day without any write.
 */
class MemberDatesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Member $member;

    private Membership $running;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-15 11:00:00');
        $this->member = Member::factory()->gym($this->gym)->create();
        // A past membership and a running one, created in this order.
        Membership::factory()->member($this->member)->days('2026-01-01', '2026-01-31')->create(['status' => Membership::EXPIRED]);
        Carbon::setTestNow('2026-03-15 11:00:05');
        $this->running = Membership::factory()->member($this->member)->days('2026-03-01', '2026-03-31')->create();
    }

    /**
     * The dates as the members list defines them, read from the memberships:
     * [latest end, latest start, last end of any membership].
     *
     * @return array{?string, ?string, ?string}
     */
    private function expected(Member $member): array
    {
        $latest = DB::table('memberships')->where('gym_id', $this->gym->id)->where('gym_member_id', $member->id)
            ->where('status', '<>', Membership::CANCELED)->orderByDesc('end_date')->orderBy('created_at')->orderBy('id')->first();
        $last = DB::table('memberships')->where('gym_id', $this->gym->id)->where('gym_member_id', $member->id)->max('end_date');

        return [$latest?->end_date, $latest?->start_date, $last];
    }

    /** @return array{?string, ?string, ?string} */
    private function stored(Member $member): array
    {
        $row = DB::table('gym_members')->where('id', $member->id)->first();

        return [$row->latest_end_date, $row->latest_start_date, $row->memberships_end_date];
    }

    /** @return array<string, array{callable(self): void, array{?string, ?string, ?string}}> */
    public static function paths(): array
    {
        $base = static fn (self $t): string => "/members/{$t->member->id}/memberships";

        return [
            'sale' => [static fn (self $t) => $t->send('POST', $base($t), ['start_date' => '2026-04-10', 'end_date' => '2026-05-09', 'price' => 1000])->assertOk(),
                ['2026-05-09', '2026-04-10', '2026-05-09']],
            // Starts the day after the running one ends.
            'renewal' => [static fn (self $t) => $t->send('POST', $base($t), ['duration_days' => 30, 'price' => 1000])->assertOk(),
                ['2026-05-01', '2026-04-01', '2026-05-01']],
            'offline replay of a sale' => [static function (self $t) use ($base): void {
                EditorDevice::query()->create(['gym_id' => $t->gym->id, 'device_id' => 'front-desk', 'device_name' => 'Front desk PC',
                    'claimed_at' => Carbon::parse('2026-03-01 08:00:00'), 'seen_at' => Carbon::now()]);
                $t->send(
                    'POST',
                    $base($t),
                    ['start_date' => '2026-06-01', 'end_date' => '2026-06-30', 'price' => 1000, 'at' => '2026-03-14T09:00:00Z'],
                    ['X-Desk-Replay' => '1', 'X-Desk-Device' => 'front-desk']
                )->assertOk();
            }, ['2026-06-30', '2026-06-01', '2026-06-30']],
            'edit of the end' => [static fn (self $t) => $t->send('PUT', $base($t) . "/{$t->running->id}", ['end_date' => '2026-04-20'])->assertOk(),
                ['2026-04-20', '2026-03-01', '2026-04-20']],
            'edit of the start' => [static fn (self $t) => $t->send('PUT', $base($t) . "/{$t->running->id}", ['start_date' => '2026-03-05'])->assertOk(),
                ['2026-03-31', '2026-03-05', '2026-03-31']],
            // The latest becomes the past one; a canceled membership still counts as one the member had.
            'cancel' => [static fn (self $t) => $t->send('POST', $base($t) . "/{$t->running->id}/cancel", [])->assertOk(),
                ['2026-01-31', '2026-01-01', '2026-03-31']],
            'a tie on the end: the first created stays the latest' => [static function (self $t) use ($base): void {
                Carbon::setTestNow('2026-03-15 11:00:10');
                $t->send('POST', $base($t), ['start_date' => '2026-03-20', 'end_date' => '2026-03-31', 'price' => 1000])->assertOk();
            }, ['2026-03-31', '2026-03-01', '2026-03-31']],
            'deleted' => [static fn (self $t) => $t->running->delete(), ['2026-01-31', '2026-01-01', '2026-01-31']],
            'bin and back' => [static function (self $t): void {
                $t->send('DELETE', "/members/{$t->member->id}")->assertOk();
                $t->send('POST', '/member-bin/restore', ['ids' => [$t->member->id]])->assertOk();
            }, ['2026-03-31', '2026-03-01', '2026-03-31']],
            // Written without the model, then worked out again as after an import or a seeding.
            'bulk write, then refreshed' => [static function (self $t): void {
                DB::table('memberships')->where('id', $t->running->id)->update(['end_date' => '2026-07-01']);
                Artisan::call('tarvo:seed-year', ['gym' => $t->gym->id, '--members' => 3, '--payments' => 12, '--checkins' => 5, '--orders' => 2]);
            }, ['2026-07-01', '2026-03-01', '2026-07-01']],
        ];
    }

    /**
     * @dataProvider paths
     * @param  callable(self): void  $write
     * @param  array{?string, ?string, ?string}  $dates
     */
    public function test_every_write_of_a_membership_keeps_the_members_dates(callable $write, array $dates): void
    {
        $write($this);

        $this->assertSame($dates, $this->expected($this->member));
        $this->assertSame($dates, $this->stored($this->member));
        // Every other member of the gym too (the seeding's).
        foreach (Member::query()->where('gym_id', $this->gym->id)->get() as $member) {
            $this->assertSame($this->expected($member), $this->stored($member), $member->full_name);
        }
    }

    public function test_the_expired_state_and_the_end_sort_follow_the_day_without_any_write(): void
    {
        $endsToday = $this->member;
        $this->running->forceFill(['end_date' => '2026-03-15'])->save();
        // Only a membership that starts later: not current, so expired already.
        $upcoming = Member::factory()->gym($this->gym)->create();
        Membership::factory()->member($upcoming)->days('2026-03-20', '2026-04-19')->create();
        // One ended, the next starts tomorrow: expired today, active tomorrow.
        $between = Member::factory()->gym($this->gym)->create();
        Membership::factory()->member($between)->days('2026-02-01', '2026-03-14')->create();
        Membership::factory()->member($between)->days('2026-03-16', '2026-04-15')->create();
        $never = Member::factory()->gym($this->gym)->create();

        $numbers = fn (array $query): array => array_column($this->send('GET', '/members?' . http_build_query($query + ['sort' => 'number']))->assertOk()->json('data'), 'member_number');
        $n = static fn (Member ...$members): array => array_map(static fn (Member $m): int => $m->member_number, $members);

        $this->assertSame($n($upcoming, $between), $numbers(['membership_state' => 'expired']));
        $this->assertSame($n($endsToday), $numbers(['membership_state' => 'active']));
        $this->assertSame($n($never), $numbers(['membership_state' => 'none']));

        Carbon::setTestNow('2026-03-16 11:00:00');
        $this->assertSame($n($endsToday, $upcoming), $numbers(['membership_state' => 'expired']));
        $this->assertSame($n($between), $numbers(['membership_state' => 'active']));
        $this->assertSame($n($never), $numbers(['membership_state' => 'none']));
        // The latest membership's end, soonest first, the member without one last.
        $this->assertSame($n($endsToday, $between, $upcoming, $never), $numbers(['sort' => 'end_asc']));
        $this->assertSame($n($upcoming, $between, $endsToday, $never), $numbers(['sort' => 'end_desc']));
    }
}

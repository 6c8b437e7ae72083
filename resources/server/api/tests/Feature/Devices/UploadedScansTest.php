<?php

namespace Tests\Feature\Devices;

use App\Models\Checkin;
use App\Models\Device;
use App\Models\Member;
use App\Models\Membership;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * A terminal's upload is decided at once (the members and their visits read
 * together, the visits written together): each scan must come out as it
 * would have alone, after the ones before it. Every case is uploaded whole
 * and, from the same start, line by line; both must give the visits and
 * refusals the case names, the same sessions used and the same visit
 * counts and last visits.
 *
 * Times are the terminal's, in Algiers (UTC+1). The gym's weeks start on
 * Saturday: 7, 14 and 21 March 2026.
 */
class UploadedScansTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    /** The members by the id the terminal knows them by. */
    private const PACK = '7';      // a pack of 3 sessions

    private const WEEKLY = '8';    // two visits a week, one of them before the upload (Monday 9 March)

    private const PLAIN = '9';     // a visit before the upload at 23:59:50 on Friday 13 March

    private const BLOCKED = '10';

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-26 10:00:00');
        Device::factory()->gym($this->gym)->create(['serial_number' => 'CKJ1234567']);
        $member = fn (string $pin, array $membership, string $status = 'active'): Member => tap(
            Member::factory()->gym($this->gym)->create(['device_pin' => $pin, 'status' => $status]),
            static fn (Member $m) => Membership::factory()->member($m)->days('2026-03-01', '2026-04-30')->create($membership)
        );
        $member(self::PACK, ['sessions_total' => 3]);
        $weekly = $member(self::WEEKLY, ['weekly_limit' => 2]);
        $plain = $member(self::PLAIN, []);
        $member(self::BLOCKED, [], 'blocked');
        foreach ([[$weekly, '2026-03-09 09:00:00'], [$plain, '2026-03-13 22:59:50']] as [$m, $at]) {
            Checkin::query()->create(['gym_id' => $this->gym->id, 'gym_member_id' => $m->id, 'membership_id' => $m->memberships()->value('id'),
                'method' => 'card', 'occurred_at' => Carbon::parse($at)]);
            $m->forceFill(['last_checkin_at' => Carbon::parse($at), 'checkins_count' => 1])->save();
        }
    }

    /**
     * Each case: the lines [id, local time] in the order uploaded, the
     * visits they record [id, local time] and the refusals [id, local
     * time, reason] (an id no member has is "unknown").
     *
     * @return array<string, array{list<array{string, string}>, list<array{string, string}>, list<array{string, string, string}>}>
     */
    public static function uploads(): array
    {
        return [
            'one member several times a day: a double read, a re-entry, the next day counted' => [
                [[self::PACK, '2026-03-10 08:00:00'], [self::PACK, '2026-03-10 08:00:20'], [self::PACK, '2026-03-10 12:00:00'], [self::PACK, '2026-03-11 09:00:00']],
                [[self::PACK, '2026-03-10 08:00:00'], [self::PACK, '2026-03-11 09:00:00']],
                [],
            ],
            'a pack used up over three weeks' => [
                [[self::PACK, '2026-03-10 09:00:00'], [self::PACK, '2026-03-17 09:00:00'], [self::PACK, '2026-03-17 18:00:00'], [self::PACK, '2026-03-19 09:00:00'], [self::PACK, '2026-03-23 09:00:00']],
                [[self::PACK, '2026-03-10 09:00:00'], [self::PACK, '2026-03-17 09:00:00'], [self::PACK, '2026-03-19 09:00:00']],
                [[self::PACK, '2026-03-23 09:00:00', 'sessions_exhausted']],
            ],
            "a weekly limit counts the week's visit made before the upload and starts again on Saturday" => [
                [[self::WEEKLY, '2026-03-10 09:00:00'], [self::WEEKLY, '2026-03-11 09:00:00'], [self::WEEKLY, '2026-03-14 09:00:00'], [self::WEEKLY, '2026-03-15 09:00:00'], [self::WEEKLY, '2026-03-16 09:00:00']],
                [[self::WEEKLY, '2026-03-10 09:00:00'], [self::WEEKLY, '2026-03-14 09:00:00'], [self::WEEKLY, '2026-03-15 09:00:00']],
                [[self::WEEKLY, '2026-03-11 09:00:00', 'weekly_limit_reached'], [self::WEEKLY, '2026-03-16 09:00:00', 'weekly_limit_reached']],
            ],
            "lines out of order: the week's later visits count, an earlier scan the same day is a re-entry" => [
                [[self::WEEKLY, '2026-03-20 09:00:00'], [self::WEEKLY, '2026-03-19 09:00:00'], [self::WEEKLY, '2026-03-18 09:00:00'],
                    [self::PLAIN, '2026-03-19 12:00:00'], [self::PLAIN, '2026-03-19 08:00:00'], [self::PLAIN, '2026-03-17 09:00:00']],
                [[self::PLAIN, '2026-03-17 09:00:00'], [self::WEEKLY, '2026-03-19 09:00:00'], [self::PLAIN, '2026-03-19 12:00:00'], [self::WEEKLY, '2026-03-20 09:00:00']],
                [[self::WEEKLY, '2026-03-18 09:00:00', 'weekly_limit_reached']],
            ],
            "a double read across the week's first midnight, then a visit on the new day" => [
                [[self::PLAIN, '2026-03-14 00:00:10'], [self::PLAIN, '2026-03-14 00:00:45']],
                [[self::PLAIN, '2026-03-14 00:00:45']],
                [],
            ],
            'ids of nobody and a blocked member between members' => [
                [['99', '2026-03-24 09:00:00'], [self::BLOCKED, '2026-03-24 09:00:05'], [self::PLAIN, '2026-03-24 09:00:10'], ['99', '2026-03-24 09:01:00'],
                    [self::BLOCKED, '2026-03-25 09:00:00'], [self::PACK, '2026-03-25 09:00:00']],
                [[self::PLAIN, '2026-03-24 09:00:10'], [self::PACK, '2026-03-25 09:00:00']],
                [['99', '2026-03-24 09:00:00', 'unknown'], [self::BLOCKED, '2026-03-24 09:00:05', 'member_blocked'], ['99', '2026-03-24 09:01:00', 'unknown'],
                    [self::BLOCKED, '2026-03-25 09:00:00', 'member_blocked']],
            ],
        ];
    }

    /**
     * @dataProvider uploads
     *
     * @param  list<array{string, string}>  $lines
     * @param  list<array{string, string}>  $visits
     * @param  list<array{string, string, string}>  $refusals
     */
    public function test_an_upload_decides_each_scan_as_if_it_came_alone(array $lines, array $visits, array $refusals): void
    {
        $text = array_map(static fn (array $line): string => "{$line[0]}\t{$line[1]}\t0\t1", $lines);

        $whole = $this->outcome(function () use ($text): void {
            $this->scans(implode("\n", $text))->assertOk()->assertSeeText('OK: ' . count($text));
        });
        $alone = $this->outcome(function () use ($text): void {
            foreach ($text as $line) {
                $this->scans($line)->assertOk()->assertSeeText('OK: 1');
            }
        });

        $this->assertSame($alone, $whole, 'the upload and its lines one by one');
        $this->assertSame($visits, $whole['visits']);
        $reason = static fn (string $key): string => $key === 'unknown' ? __('devices.unknown_user') : __("checkin.reasons.$key");
        $this->assertSame(array_map(static fn (array $r): array => [$r[0], $r[1], $reason($r[2])], $refusals), $whole['refusals']);
    }

    public function test_an_upload_naming_more_members_than_are_read_at_once_sees_all_their_visits(): void
    {
        // One a week, and each came on Monday: Tuesday's scans are refused.
        $lines = [];
        foreach (range(1001, 1401) as $pin) {
            $member = Member::factory()->gym($this->gym)->create(['device_pin' => (string) $pin]);
            $membership = Membership::factory()->member($member)->days('2026-03-01', '2026-04-30')->create(['weekly_limit' => 1]);
            Checkin::query()->create(['gym_id' => $this->gym->id, 'gym_member_id' => $member->id, 'membership_id' => $membership->id,
                'method' => 'card', 'occurred_at' => Carbon::parse('2026-03-09 09:00:00')]);
            $lines[] = "$pin\t2026-03-10 09:00:00\t0\t1";
        }

        $this->scans(implode("\n", $lines))->assertOk()->assertSeeText('OK: 401');

        $this->assertSame(0, Checkin::query()->where('method', 'biometric')->count());
        $this->assertSame([__('checkin.reasons.weekly_limit_reached') => 401], DB::table('device_alerts')->pluck('message')->countBy()->all());
    }

    public function test_an_upload_naming_most_of_the_gyms_members_finds_none_in_the_bin(): void
    {
        $lines = [];
        foreach (range(1001, 1401) as $pin) {
            $member = Member::factory()->gym($this->gym)->create(['device_pin' => (string) $pin]);
            Membership::factory()->member($member)->days('2026-03-01', '2026-04-30')->create();
            $lines[] = "$pin\t2026-03-10 09:00:00\t0\t1";
        }
        Member::query()->where('device_pin', '1200')->firstOrFail()->forceFill(['deleted_at' => Carbon::now()])->save();

        $this->scans(implode("\n", $lines))->assertOk()->assertSeeText('OK: 401');

        $this->assertSame(400, Checkin::query()->where('method', 'biometric')->count());
        $this->assertSame([['1200', 'unknown_user', null]], DB::table('device_alerts')->get()
            ->map(static fn (object $a): array => [$a->pin, $a->result, $a->gym_member_id])->all());
    }

    /** @return array<string, array{bool}> */
    public static function collectorStates(): array
    {
        return ['collector on' => [true], 'collector off' => [false]];
    }

    /**
     * An upload works with the cycle collector off: a process that goes on
     * afterwards (a queue worker, the next test) must find it as it was.
     *
     * @dataProvider collectorStates
     */
    public function test_an_upload_leaves_the_cycle_collector_as_it_found_it(bool $on): void
    {
        $on ? gc_enable() : gc_disable();
        try {
            $this->scans(self::PLAIN . "\t2026-03-20 09:00:00\t0\t1\n404\t2026-03-20 09:00:05\t0\t1")->assertOk()->assertSeeText('OK: 2');

            $this->assertSame($on, gc_enabled());
            $this->assertSame(1, Checkin::query()->where('method', 'biometric')->count());
        } finally {
            gc_enable();
        }
    }

    private function scans(string $body): \Illuminate\Testing\TestResponse
    {
        return $this->call(
            'POST',
            '/iclock/cdata?SN=CKJ1234567&table=ATTLOG&Stamp=9999',
            [],
            [],
            [],
            ['CONTENT_TYPE' => 'text/plain', 'REMOTE_ADDR' => '192.168.1.50'],
            $body
        );
    }

    /**
     * What the uploads leave, from the fixture, which is then restored: the
     * visits and refusals [id, local time(, reason's text)] in time order,
     * and by id the sessions used, the visit count and the last visit.
     *
     * @return array<string, list<mixed>>
     */
    private function outcome(callable $upload): array
    {
        DB::beginTransaction();
        try {
            $upload();
            $local = static fn (string $stored): string => Carbon::parse($stored, 'UTC')->setTimezone('Africa/Algiers')->format('Y-m-d H:i:s');
            $pin = DB::table('gym_members')->pluck('device_pin', 'id')->all();

            return [
                'visits' => DB::table('checkins')->where('method', 'biometric')->orderBy('occurred_at')->orderBy('gym_member_id')->get()
                    ->map(static fn (object $c): array => [$pin[$c->gym_member_id], $local($c->occurred_at)])->all(),
                'refusals' => DB::table('device_alerts')->orderBy('scanned_at')->orderBy('pin')->get()
                    ->map(static fn (object $a): array => [$a->pin, $local($a->scanned_at), $a->message])->all(),
                'members' => DB::table('gym_members')->orderBy('device_pin')->get()
                    ->map(static fn (object $m): array => [$m->device_pin, (int) $m->checkins_count, (string) $m->last_checkin_at])->all(),
                'sessions' => DB::table('memberships')->join('gym_members', 'gym_members.id', '=', 'memberships.gym_member_id')->orderBy('device_pin')
                    ->get(['device_pin', 'sessions_used'])->map(static fn (object $ms): array => [$ms->device_pin, (int) $ms->sessions_used])->all(),
            ];
        } finally {
            DB::rollBack();
        }
    }
}

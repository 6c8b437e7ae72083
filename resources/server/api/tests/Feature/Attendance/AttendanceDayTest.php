<?php

namespace Tests\Feature\Attendance;

use App\Models\Checkin;
use App\Models\Device;
use App\Models\DeviceAlert;
use App\Models\DropIn;
use App\Models\Member;
use App\Models\Section;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Feature\Members\Cases;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** GET /attendance: one gym-local day of visits, single sessions, figures and terminal alerts. */
class AttendanceDayTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    public function test_the_day_answers_the_shared_case(): void
    {
        $doc = Cases::read('attendance-day.json');
        Cases::freeze($doc);
        Cases::loadDay($doc, $this->gym);
        // A neighbour gym's day never shows.
        $neighbour = Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        Checkin::factory()->member($neighbour)->create(['occurred_at' => Cases::resolve(['days' => -1, 'time' => '10:00'], $this->gym)]);

        $data = $this->send('GET', '/attendance?date=' . Cases::resolve($doc['date'], $this->gym))->assertOk()->json('data');

        $expected = $doc['expected'];
        $expected['date'] = Cases::answer($expected['date'], $this->gym);
        foreach ($expected['checkins'] as &$row) {
            $row['checked_in_at'] = Cases::answer($row['checked_in_at'], $this->gym);
        }
        foreach ($expected['drop_ins'] as &$row) {
            $row['occurred_at'] = Cases::answer($row['occurred_at'], $this->gym);
        }
        unset($row);
        $fields = array_keys($expected['checkins'][0]);
        $this->assertSame($expected, [
            'date' => $data['date'],
            'summary' => $data['summary'],
            'checkins' => array_map(static fn (array $c): array => array_intersect_key(array_merge(array_flip($fields), $c), array_flip($fields)), $data['checkins']),
            'drop_ins' => array_map(static fn (array $d): array => ['id' => $d['id'], 'occurred_at' => $d['occurred_at'], 'canceled' => $d['canceled_at'] !== null], $data['drop_ins']),
            'device_alerts' => $data['device_alerts'],
        ]);
    }

    /** The gym's zone, a visit's local day and time, the day asked for: whether it is in that day and its hour. */
    public static function zones(): array
    {
        return [
            'Tokyo, 23:30 local is 14:30 UTC: hour 23 of the day' => ['Asia/Tokyo', '2026-03-10 23:30', '2026-03-10', 23],
            'Tokyo, 08:30 local on the 11th is 23:30 UTC on the 10th: the 11th' => ['Asia/Tokyo', '2026-03-11 08:30', '2026-03-10', null],
            'New York, 23:30 local is 03:30 UTC the next day: hour 23 of the day' => ['America/New_York', '2026-03-10 23:30', '2026-03-10', 23],
            'New York, 00:00 local is the first instant of the day' => ['America/New_York', '2026-03-10 00:00', '2026-03-10', 0],
            'New York, 00:00 local on the 11th is the next day' => ['America/New_York', '2026-03-11 00:00', '2026-03-10', null],
            // Clocks go forward at 02:00 on March 8th there: a 23-hour day.
            'New York, the day clocks change, 03:30 local' => ['America/New_York', '2026-03-08 03:30', '2026-03-08', 3],
        ];
    }

    /** @dataProvider zones */
    public function test_the_day_and_its_hours_are_the_gym_s(string $zone, string $local, string $date, ?int $hour): void
    {
        Carbon::setTestNow('2026-03-20 12:00:00');
        $this->gym->forceFill(['timezone' => $zone])->save();
        $member = Member::factory()->gym($this->gym)->create();
        Checkin::factory()->member($member)->create(['occurred_at' => Carbon::createFromFormat('Y-m-d H:i', $local, $zone)->utc()]);
        DropIn::factory()->create(['gym_id' => $this->gym->id, 'occurred_at' => Carbon::createFromFormat('Y-m-d H:i', $local, $zone)->utc()]);

        $data = $this->send('GET', "/attendance?date=$date")->assertOk()->json('data');

        $this->assertSame($hour === null ? [] : [(string) $hour => 2], $data['summary']['by_hour']);
        $this->assertCount($hour === null ? 0 : 1, $data['checkins']);
        $this->assertCount($hour === null ? 0 : 1, $data['drop_ins']);
    }

    public function test_without_a_date_the_day_is_the_gym_s_today_and_a_later_day_is_refused(): void
    {
        // 23:30 UTC on the 14th is already the 15th in Algiers.
        Carbon::setTestNow('2026-03-14 23:30:00');
        $this->gym->forceFill(['timezone' => 'Africa/Algiers'])->save();

        $this->send('GET', '/attendance')->assertOk()->assertJsonPath('data.date', '2026-03-15');
        $this->send('GET', '/attendance?date=2026-03-15')->assertOk();
        $this->send('GET', '/attendance?date=2026-03-16')->assertStatus(422)->assertJsonValidationErrors('date');
        foreach (['15/03/2026', '2026-02-30', '2026-3-1'] as $bad) {
            $this->send('GET', '/attendance?date=' . rawurlencode($bad))->assertStatus(422)->assertJsonValidationErrors('date');
        }
    }

    public function test_an_empty_day_answers_objects_for_its_counts(): void
    {
        $empty = $this->send('GET', '/attendance')->assertOk();
        $empty->assertExactJson(['data' => [
            'date' => $this->gym->today(),
            'checkins' => [],
            'drop_ins' => [],
            'summary' => ['total' => 0, 'unique_members' => 0, 'drop_ins' => 0, 'voided' => 0, 'by_method' => [], 'by_hour' => []],
            'device_alerts' => [],
        ]]);
        $this->assertStringContainsString('"by_method":{},"by_hour":{}', $empty->getContent());
        // An hour-0 count alone stays an object, not a list.
        Checkin::factory()->member(Member::factory()->gym($this->gym)->create())
            ->create(['occurred_at' => Carbon::createFromFormat('Y-m-d H:i', $this->gym->today() . ' 00:20', $this->gym->timezone ?: 'Africa/Algiers')->utc()]);
        $this->assertStringContainsString('"by_hour":{"0":1}', $this->send('GET', '/attendance')->assertOk()->getContent());
    }

    public function test_a_visit_names_its_member_section_and_recorder(): void
    {
        $member = Member::factory()->gym($this->gym)->create(['full_name' => 'Lina Mansouri', 'photo' => 'members/lina.jpg']);
        $section = Section::factory()->gym($this->gym)->create(['name' => 'Pool']);
        $owner = DB::table('gym_staff')->where('gym_id', $this->gym->id)->value('user_id');
        Checkin::factory()->member($member)->create(['method' => 'card', 'section_id' => $section->id, 'recorded_by' => $owner]);
        Checkin::factory()->member($member)->create(['method' => 'member_qr', 'occurred_at' => Carbon::now()->subMinute()]);

        [$desk, $app] = $this->send('GET', '/attendance')->assertOk()->json('data.checkins');

        $this->assertSame(['Pool', $owner, false, null], [$desk['section_name'], $desk['recorded_by']['id'], $desk['is_voided'], $desk['void_reason']]);
        $this->assertSame(['id' => $member->id, 'full_name' => 'Lina Mansouri'], array_diff_key($desk['member'], ['photo' => 1]));
        $this->assertStringEndsWith('/storage/members/lina.jpg', $desk['member']['photo']);
        $this->assertSame([null, null], [$app['section_name'], $app['recorded_by']]);
    }

    public function test_the_alerts_are_the_day_s_only(): void
    {
        Carbon::setTestNow('2026-03-15 11:00:00');
        $this->gym->forceFill(['timezone' => 'Africa/Algiers'])->save();
        $device = Device::factory()->gym($this->gym)->create(['name' => 'Front door']);
        $member = Member::factory()->gym($this->gym)->create(['full_name' => 'Omar Kaci']);
        $alert = static fn (string $utc, array $row = []) => DeviceAlert::query()->create($row + ['gym_id' => $device->gym_id, 'device_id' => $device->id,
            'pin' => '17', 'device_user_name' => 'OMAR', 'result' => 'unknown_user', 'message' => 'Unknown user', 'scanned_at' => $utc]);
        $alert('2026-03-14 22:59:00'); // 23:59 on the 14th in Algiers
        $today = $alert('2026-03-14 23:10:00', ['gym_member_id' => $member->id, 'result' => 'denied', 'message' => 'No active membership.']);
        $unknown = $alert('2026-03-15 10:00:00');
        $alert('2026-03-15 23:00:00'); // 00:00 on the 16th
        $other = Device::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        DeviceAlert::query()->create(['gym_id' => $other->gym_id, 'device_id' => $other->id, 'pin' => '1', 'result' => 'unknown_user', 'message' => '', 'scanned_at' => '2026-03-15 10:30:00']);

        $alerts = $this->send('GET', '/attendance?date=2026-03-15')->assertOk()->json('data.device_alerts');

        $this->assertSame([$unknown->id, $today->id], array_column($alerts, 'id'));
        $this->assertSame(
            ['2026-03-15T10:00:00Z', null, 'OMAR', '17', 'unknown_user', ['name' => 'Front door']],
            [$alerts[0]['scanned_at'], $alerts[0]['member'], $alerts[0]['device_user_name'], $alerts[0]['pin'], $alerts[0]['result'], $alerts[0]['device']]
        );
        $this->assertSame(
            [$member->id, 'Omar Kaci', 'denied', 'No active membership.'],
            [$alerts[1]['member']['id'], $alerts[1]['member']['full_name'], $alerts[1]['result'], $alerts[1]['message']]
        );
    }

    public function test_the_day_takes_as_many_queries_for_one_visit_as_for_many(): void
    {
        $count = function (): int {
            DB::flushQueryLog();
            DB::enableQueryLog();
            $this->send('GET', '/attendance')->assertOk();
            DB::disableQueryLog();

            // The token's last use is written once a minute at most: not the day's.
            return count(array_filter(DB::getQueryLog(), static fn (array $q): bool => ! str_contains($q['query'], 'api_tokens')));
        };
        $sections = Section::factory()->count(2)->gym($this->gym)->create();
        $device = Device::factory()->gym($this->gym)->create();
        $visit = function (int $minutes) use ($sections, $device): void {
            $member = Member::factory()->gym($this->gym)->create(['photo' => "members/$minutes.jpg"]);
            Checkin::factory()->member($member)->create(['section_id' => $sections[$minutes % 2]->id, 'occurred_at' => Carbon::now()->subMinutes($minutes)]);
            DropIn::factory()->create(['gym_id' => $this->gym->id, 'occurred_at' => Carbon::now()->subMinutes($minutes)]);
            DeviceAlert::query()->create(['gym_id' => $this->gym->id, 'device_id' => $device->id, 'gym_member_id' => $member->id, 'pin' => (string) $minutes,
                'result' => 'denied', 'message' => 'No', 'scanned_at' => Carbon::now()->subMinutes($minutes)]);
        };
        Carbon::setTestNow(Carbon::now()->setTimezone('Africa/Algiers')->setTime(12, 0)->utc());
        $visit(1);
        $one = $count();
        foreach (range(2, 12) as $minutes) {
            $visit($minutes);
        }

        $this->assertSame($one, $count());
    }
}

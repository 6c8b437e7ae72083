<?php

namespace Tests\Feature\Sessions;

use App\Models\DropIn;
use App\Models\DropInType;
use App\Services\Desk\DeskRows;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** A day of single sessions: the gym's local day, canceled ones listed but not counted. */
class DropInDayTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private DropInType $type;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        // Algiers is UTC+1 all year: its 15 March runs from 14 March 23:00 to 15 March 23:00 UTC.
        $this->gym->forceFill(['timezone' => 'Africa/Algiers'])->save();
        Carbon::setTestNow('2026-03-15 12:00:00');
        $this->type = DropInType::factory()->gym($this->gym)->create(['name' => 'Day pass', 'price' => 500]);
    }

    private function sold(string $at, array $more = []): DropIn
    {
        return DropIn::factory()->of($this->type)->create(['occurred_at' => Carbon::parse($at, 'UTC')] + $more);
    }

    public function test_the_day_holds_its_local_hours_newest_first_and_counts_what_was_not_canceled(): void
    {
        $this->sold('2026-03-14 22:59:59', ['name' => 'the evening before']);
        $first = $this->sold('2026-03-14 23:00:00', ['name' => 'just after midnight', 'amount' => 250.5]);
        $canceled = $this->sold('2026-03-15 10:00:00', ['name' => 'canceled', 'canceled_at' => Carbon::parse('2026-03-15 10:05:00')]);
        $last = $this->sold('2026-03-15 22:59:59', ['name' => 'last minute']);
        $this->sold('2026-03-15 23:00:00', ['name' => 'the next day']);
        $elsewhere = DropInType::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create();
        DropIn::factory()->of($elsewhere)->create(['occurred_at' => Carbon::parse('2026-03-15 10:00:00')]);

        $day = $this->send('GET', '/drop-ins?date=2026-03-15')->assertOk()->json('data');

        $this->assertSame('2026-03-15', $day['date']);
        $this->assertSame([$last->id, $canceled->id, $first->id], array_column($day['sessions'], 'id'));
        $this->assertSame(['total' => 750.5, 'count' => 2], $day['summary']);
        $row = $day['sessions'][1];
        $this->assertSame([...array_keys((new DeskRows($this->gym))->dropIn(DB::table('drop_ins')->find($canceled->id))), 'listed_price'], array_keys($row));
        $this->assertSame(['2026-03-15T10:00:00Z', '2026-03-15T10:05:00Z', null], [$row['occurred_at'], $row['canceled_at'], $row['listed_price']]);
    }

    public function test_without_a_date_the_day_is_the_gyms_today(): void
    {
        // 23:30 UTC on the 15th is already the 16th in Algiers.
        Carbon::setTestNow('2026-03-15 23:30:00');
        $late = $this->sold('2026-03-15 23:10:00');
        $this->sold('2026-03-15 22:50:00');

        $day = $this->send('GET', '/drop-ins')->assertOk()->json('data');

        $this->assertSame(['2026-03-16', [$late->id], ['total' => 500, 'count' => 1]], [$day['date'], array_column($day['sessions'], 'id'), $day['summary']]);
        $this->assertSame(['total' => 0, 'count' => 0], $this->send('GET', '/drop-ins?date=2020-01-01')->json('data.summary'));
    }

    /** @return array<string, array{string}> */
    public static function badDates(): array
    {
        return [
            'a day that does not exist' => ['date=2026-02-30'],
            'another format' => ['date=15/03/2026'],
            'without leading zeros' => ['date=2026-3-5'],
            'a list' => ['date[]=2026-03-15'],
        ];
    }

    /** @dataProvider badDates */
    public function test_a_bad_date_is_refused(string $query): void
    {
        $this->send('GET', "/drop-ins?$query")->assertStatus(422)->assertJsonPath('errors.date.0', 'Choose a day written YYYY-MM-DD.');
    }
}

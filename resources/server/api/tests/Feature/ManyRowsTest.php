<?php

namespace Tests\Feature;

use App\Models\Device;
use App\Models\Member;
use App\Support\ManyRows;
use Illuminate\Database\QueryException;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\DB;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * Many rows written by statements prepared once: every row of every group
 * (full ones and the last, shorter one) lands with its values, and a
 * failure is the builder's QueryException, which an upload's retry line
 * by line waits for.
 */
class ManyRowsTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    public function test_rows_over_several_statements_are_all_written_and_updated(): void
    {
        $this->openGymAsOwner();
        $device = Device::factory()->gym($this->gym)->create();
        // 8,000 values a statement at most: 1,333 rows of six columns, twice, then the rest.
        $claims = new ManyRows('device_scans', ['gym_id', 'device_id', 'pin', 'scanned_at', 'created_at', 'updated_at']);
        foreach (range(1, 3000) as $n) {
            $claims->add([$this->gym->id, $device->id, "p$n", '2026-03-10 09:00:00', null, null]);
        }
        $claims->flush();
        ManyRows::insert('device_scans', [['gym_id' => $this->gym->id, 'device_id' => $device->id, 'pin' => 'last', 'scanned_at' => '2026-03-11 09:00:00', 'created_at' => null, 'updated_at' => null]]);

        $pins = DB::table('device_scans')->orderBy('id')->pluck('pin')->all();
        $this->assertSame([...array_map(static fn (int $n): string => "p$n", range(1, 3000)), 'last'], $pins);

        $members = collect(range(1, 3))->map(fn (): Member => Member::factory()->gym($this->gym)->create(['checkins_count' => 1]));
        ManyRows::update(
            'gym_members',
            ['checkins_count' => DB::raw('checkins_count + ?'), 'device_pin' => null],
            ['gym_id', 'id'],
            [[2, 'a', $this->gym->id, $members[0]->id], [5, 'b', $this->gym->id, $members[2]->id]]
        );

        $this->assertSame([[3, 'a'], [1, null], [6, 'b']], $members->map(static fn (Member $m): array => [(int) $m->fresh()->checkins_count, $m->fresh()->device_pin])->all());
    }

    public function test_a_row_the_table_refuses_is_a_query_exception(): void
    {
        $this->openGymAsOwner();
        $device = Device::factory()->gym($this->gym)->create();
        $claims = new ManyRows('device_scans', ['gym_id', 'device_id', 'pin', 'scanned_at', 'created_at', 'updated_at']);
        $claims->add([$this->gym->id, $device->id, '7', '2026-03-10 09:00:00', null, null]);
        $claims->add([$this->gym->id, $device->id, '7', '2026-03-10 09:00:00', null, null]);

        $this->expectException(QueryException::class);
        $claims->flush();
    }
}

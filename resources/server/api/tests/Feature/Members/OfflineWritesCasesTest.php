<?php

namespace Tests\Feature\Members;

use App\Services\Desk\DeskRows;
use App\Services\Members\SearchName;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Schema;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * The shared cases of the members' writes (tests/cases/offline-writes.json),
 * which the desk's offline rules run too: each request, on a fresh copy of
 * the fixture, must give the same status, code, field errors and rows
 * online. Rows are read back in the desk copy's shape (DeskRows), as the
 * desk would see them after its next copy.
 */
class OfflineWritesCasesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    /** The cases' table names and the server's. */
    private const TABLES = [
        'plans' => 'plans', 'groups' => 'groups', 'drop_in_types' => 'drop_in_types', 'members' => 'gym_members',
        'memberships' => 'memberships', 'debts' => 'debts', 'drop_ins' => 'drop_ins', 'payments' => 'payments',
    ];

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    public function test_every_write_answers_online_as_the_desk_does_offline(): void
    {
        $doc = Cases::read('offline-writes.json');
        Cases::freeze(['today' => $doc['today'], 'timezone' => $doc['timezone'], 'now_time' => $doc['now_time']]);

        foreach ($doc['cases'] as $case) {
            DB::beginTransaction();
            try {
                $this->load($doc['fixture']);
                $before = $this->counts();
                $request = $case['request'];
                $answer = $this->json(
                    $request['method'],
                    "/api/v1/gyms/{$this->gym->id}" . $request['path'],
                    $request['body'] ?? [],
                    $this->bearer() + ['Accept-Language' => 'en']
                );
                $expect = $case['expect'];
                $name = $case['name'];

                // A member's registration is answered 201 Created; the desk answers every success alike.
                $status = $answer->getStatusCode() === 201 && $request['path'] === '/members' ? 200 : $answer->getStatusCode();
                $this->assertSame($expect['status'], $status, "$name: status " . $answer->getContent());
                if (array_key_exists('code', $expect)) {
                    $this->assertSame($expect['code'], $answer->json('code'), "$name: code");
                }
                if (($expect['errors'] ?? null) !== null) {
                    $messages = array_map(static fn (string $key): array => [trans('members.fields.' . $key, [], 'en')], $expect['errors']);
                    ksort($messages);
                    $errors = $answer->json('errors');
                    ksort($errors);
                    $this->assertSame($messages, $errors, "$name: errors");
                }
                if ($expect['status'] >= 400) {
                    $this->assertSame($before, $this->counts(), "$name: nothing written");
                }
                foreach ($expect['rows'] ?? [] as $table => $rows) {
                    foreach ($rows as $row) {
                        $this->assertRow($table, $row, $name);
                    }
                }
                foreach ($expect['absent'] ?? [] as $table => $ids) {
                    $live = $this->rows($table);
                    foreach ($ids as $id) {
                        $this->assertArrayNotHasKey($id, $live, "$name: $table $id absent");
                    }
                }
            } finally {
                DB::rollBack();
            }
        }
    }

    /** The fixture's rows, in the desk copy's shape, stored as the server keeps them. */
    private function load(array $fixture): void
    {
        $gym = $fixture['gym'];
        // Written past the model, which would not save values it believes it has (each case rolls back).
        DB::table('gyms')->where('id', $this->gym->id)->update(['timezone' => $gym['timezone'], 'currency' => $gym['currency'], 'next_member_number' => $gym['next_member_number']]);
        $this->gym->refresh();
        foreach (self::TABLES as $name => $table) {
            $columns = array_flip(Schema::getColumnListing($table));
            foreach ($fixture[$name] ?? [] as $row) {
                $stored = ['created_at' => Carbon::now(), 'updated_at' => Carbon::now()];
                foreach ($row as $column => $value) {
                    if ($column === 'deleted' && isset($columns['deleted_at'])) {
                        $stored['deleted_at'] = $value ? Carbon::now() : null;
                    } elseif (isset($columns[$column])) {
                        $stored[$column] = $this->stored($column, $value);
                    }
                }
                if (isset($columns['gym_id'])) {
                    $stored['gym_id'] = $this->gym->id;
                }
                match ($table) {
                    'plans' => $stored += ['features' => '[]'],
                    'groups' => $stored += ['schedule' => '[]'],
                    'gym_members' => $stored['search_name'] = SearchName::of($row['full_name']),
                    default => null,
                };
                DB::table($table)->insert($stored);
            }
        }
    }

    private function stored(string $column, mixed $value): mixed
    {
        if (is_array($value)) {
            // A person ({id, name}) is stored as the user's id; lists as JSON.
            return array_is_list($value) ? json_encode($value) : ($value['id'] ?? null);
        }
        if (is_string($value) && preg_match('/^\d{4}-\d\d-\d\dT/', $value) === 1) {
            return Carbon::parse($value)->utc()->format('Y-m-d H:i:s');
        }

        return $value;
    }

    /** @return array<string, int> */
    private function counts(): array
    {
        $counts = [];
        foreach (self::TABLES as $table) {
            $counts[$table] = DB::table($table)->count();
        }
        $counts['binned'] = DB::table('gym_members')->whereNotNull('deleted_at')->count();

        return $counts;
    }

    /**
     * The gym's live rows of a table (members outside the bin), by id, in
     * the desk copy's shape.
     *
     * @return array<string, array<string, mixed>>
     */
    private function rows(string $name): array
    {
        $shape = new DeskRows($this->gym);
        $query = DB::table(self::TABLES[$name])->where('gym_id', $this->gym->id);
        $rows = match ($name) {
            'members' => $query->whereNull('deleted_at')->get()->map(fn ($r) => $shape->member($r)),
            'memberships' => $query->get()->map(fn ($r) => $shape->membership($r, 0)),
            'debts' => DB::table('debts')->where('gym_id', $this->gym->id)->get()->map(fn ($r) => $shape->debt((object) ((array) $r + ['plan_name' => null]))),
            'payments' => $query->get()->map(fn ($r) => $shape->payment($r)),
            'drop_ins' => $query->get()->map(fn ($r) => $shape->dropIn($r)),
        };

        return $rows->keyBy('id')->all();
    }

    /** A row found by its id (else by all the given fields) has the given fields; instants only as present or null. */
    private function assertRow(string $table, array $expected, string $name): void
    {
        $rows = $this->rows($table);
        $matches = fn (array $row): bool => array_filter(array_keys($expected), fn ($k) => ! $this->same($expected[$k], $row[$k] ?? null, $k)) === [];
        if (isset($expected['id'])) {
            $this->assertArrayHasKey($expected['id'], $rows, "$name: $table {$expected['id']}");
            $row = $rows[$expected['id']];
            foreach ($expected as $key => $value) {
                $this->assertTrue($this->same($value, $row[$key] ?? null, $key), "$name: $table {$expected['id']}.$key: " . json_encode($row[$key] ?? null) . ' instead of ' . json_encode($value));
            }

            return;
        }
        $this->assertNotEmpty(array_filter($rows, $matches), "$name: no $table row " . json_encode($expected) . ' among ' . json_encode(array_values($rows)));
    }

    private function same(mixed $expected, mixed $actual, string $key): bool
    {
        if (str_ends_with($key, '_at')) {
            return ($expected === null) === ($actual === null);
        }
        if ((is_int($expected) || is_float($expected)) && (is_int($actual) || is_float($actual))) {
            return abs($expected - $actual) < 0.001;
        }

        return $expected === $actual;
    }
}

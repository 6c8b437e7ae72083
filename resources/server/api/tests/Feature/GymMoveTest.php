<?php

namespace Tests\Feature;

use App\Database\Tables;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\Member;
use App\Models\Membership;
use App\Move\MoveTables;
use Database\Seeders\ExerciseSeeder;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\Artisan;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Symfony\Component\Console\Output\BufferedOutput;
use Tests\Support\Accounts;
use Tests\Support\Files;
use Tests\TestCase;

class GymMoveTest extends TestCase
{
    use RefreshDatabase;

    private string $dir;

    protected function setUp(): void
    {
        parent::setUp();
        config(['tarvo.server' => 'hosted']);
        // the import's output is read from a buffer, not from a console mock
        $this->withoutMockingConsoleOutput();
        $this->seed(RolesAndPermissionsSeeder::class);
        $this->seed(ExerciseSeeder::class);
        Storage::fake('public');
        $this->dir = Files::tempDir('tarvo-move-');
    }

    protected function tearDown(): void
    {
        Files::remove($this->dir);
        Carbon::setTestNow();
        parent::tearDown();
    }

    /** @return array{Gym, string} a gym with an owner (signed in), a trainer, a logo and a neighbour gym */
    private function gym(): array
    {
        $owner = Accounts::user(['name' => 'Owner', 'avatar' => 'avatars/owner.png']);
        $gym = Accounts::gym($owner, 'owner', 'Iron Gym');
        $gym->forceFill(['logo' => 'gyms/logo.png', 'cover_image' => '../escape.png'])->save();
        GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => Accounts::user(['name' => 'Trainer'])->id, 'role' => 'trainer']);
        DB::table('role_user')->insert(['role_id' => DB::table('roles')->value('id'), 'user_id' => $owner->id]);
        Accounts::gym(Accounts::user(['name' => 'Neighbour']), 'owner', 'Other Gym');
        Storage::disk('public')->put('gyms/logo.png', 'PNGDATA');

        return [$gym, Accounts::token($owner)];
    }

    /** @return list<array<string, mixed>> */
    private function export(Gym $gym, string $token): array
    {
        $body = $this->get("/api/v1/gyms/{$gym->id}/move/export", Accounts::bearer($token))->assertOk()->streamedContent();

        return array_map(static fn (string $l) => json_decode($l, true), array_values(array_filter(explode("\n", $body), 'strlen')));
    }

    private function write(array $lines): string
    {
        $file = $this->dir . '/export-' . bin2hex(random_bytes(4)) . '.ndjson';
        file_put_contents($file, implode("\n", array_map(static fn ($l) => is_string($l) ? $l : json_encode($l), $lines)) . "\n");

        return $file;
    }

    /** @return array{int, string, ?array} exit code, output, the RESULT or ERROR value */
    private function import(string $file, array $options = ['--fresh' => true]): array
    {
        $buffer = new BufferedOutput();
        $code = Artisan::call('tarvo:import-gym', ['file' => $file] + $options, $buffer);
        $output = $buffer->fetch();
        preg_match('/^(?:RESULT|ERROR) (.*)$/m', $output, $m);

        return [$code, $output, isset($m[1]) ? json_decode($m[1], true) : null];
    }

    private static function emptyCarriedTables(): void
    {
        foreach (array_reverse(MoveTables::carried()) as $table) {
            DB::table($table)->delete();
        }
    }

    /** @return array<string, list<array<string, mixed>>> */
    private static function rows(): array
    {
        $out = [];
        foreach (MoveTables::carried() as $table) {
            $out[$table] = array_map(static fn ($r) => (array) $r, DB::table($table)->get()->all());
            sort($out[$table]);
        }

        return $out;
    }

    public function test_every_table_of_the_schema_has_a_move_rule(): void
    {
        $this->assertEqualsCanonicalizing(Tables::ALL, array_keys(MoveTables::RULES), 'a table without a move rule');
        foreach (MoveTables::RULES as $table => $rule) {
            $this->assertContains($rule['scope'], ['all', 'gym', 'users', 'none'], $table);
            if (in_array($rule['scope'], ['gym', 'users'], true)) {
                $this->assertTrue(DB::getSchemaBuilder()->hasColumn($table, $rule['column']), "$table.{$rule['column']}");
            }
            if ($rule['scope'] === 'none') {
                $this->assertNotEmpty($rule['why'] ?? '', "$table: say why it is not carried");
            }
            foreach (array_merge($rule['omit'] ?? [], $rule['blank'] ?? [], array_keys($rule['files'] ?? [])) as $column) {
                $this->assertTrue(DB::getSchemaBuilder()->hasColumn($table, $column), "$table.$column");
            }
        }
    }

    public function test_the_export_carries_only_the_gym_and_its_staff_and_imports_back_to_the_same_rows(): void
    {
        [$gym, $token] = $this->gym();
        $lines = $this->export($gym, $token);

        $header = $lines[0];
        $this->assertSame('_header', $header['t']);
        $this->assertSame(['id' => $gym->id, 'name' => 'Iron Gym'], $header['gym']);
        $this->assertMatchesRegularExpression('/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/', $header['exported_at']);
        $this->assertSame(MoveTables::carried(), $header['tables']);
        $byTable = [];
        foreach (array_slice($lines, 1) as $line) {
            $byTable[$line['t']][] = $line['r'] ?? $line;
        }
        $this->assertSame([$gym->id], array_column($byTable['gyms'], 'id'));
        $this->assertEqualsCanonicalizing(['Owner', 'Trainer'], array_column($byTable['users'], 'name'));
        $this->assertArrayNotHasKey('api_tokens', $byTable);
        $this->assertArrayNotHasKey('moved_at', $byTable['gyms'][0]);
        $this->assertNotEmpty($byTable['users'][0]['password']);
        // the logo and the avatar are named; the unsafe cover path is not
        $this->assertEqualsCanonicalizing(['gyms/logo.png', 'avatars/owner.png'], array_column($byTable['_files'], 'path'));
        $end = end($lines);
        $this->assertSame('_end', $end['t']);
        $this->assertSame(count($byTable['exercises']), $end['counts']['exercises']);

        $expected = [];
        foreach (MoveTables::carried() as $table) {
            $expected[$table] = $byTable[$table] ?? [];
            sort($expected[$table]);
        }
        $file = $this->write($lines);
        mkdir($this->dir . '/files/public/gyms', 0777, true);
        file_put_contents($this->dir . '/files/public/gyms/logo.png', 'COPIED');
        self::emptyCarriedTables();
        Storage::disk('public')->delete('gyms/logo.png');

        [$code, $output, $result] = $this->import($file, ['--files' => $this->dir . '/files', '--fresh' => true, '--token' => true]);
        $this->assertSame(0, $code, $output);
        $this->assertSame(['id' => $gym->id, 'name' => 'Iron Gym'], $result['gym']);
        $this->assertSame(2, $result['counts']['users']);
        $this->assertSame(1, $result['files'], 'the avatar was not downloaded and is skipped');
        $this->assertSame('COPIED', Storage::disk('public')->get('gyms/logo.png'));
        $imported = self::rows();
        foreach (MoveTables::carried() as $table) {
            $this->assertEquals($expected[$table], array_map(static fn ($r) => array_intersect_key($r, $expected[$table][0] ?? $r), $imported[$table]), $table);
        }
        // the token signs the owner in on this server
        $this->get('/api/v1/auth/me', Accounts::bearer($result['token']))->assertOk()->assertJsonPath('data.name', 'Owner');
    }

    public function test_an_export_without_the_members_membership_dates_imports_with_them_worked_out(): void
    {
        [$gym, $token] = $this->gym();
        $member = Member::factory()->gym($gym)->create();
        Membership::factory()->member($member)->days('2026-01-01', '2026-01-31')->create();
        Membership::factory()->member($member)->days('2026-02-01', '2026-02-28')->create(['status' => Membership::CANCELED]);
        $lines = array_map(static function (array $line): array {
            if ($line['t'] === 'gym_members') {
                unset($line['r']['latest_end_date'], $line['r']['latest_start_date'], $line['r']['memberships_end_date']);
            }

            return $line;
        }, $this->export($gym, $token));
        self::emptyCarriedTables();

        [$code, $output] = $this->import($this->write($lines));

        $this->assertSame(0, $code, $output);
        $row = DB::table('gym_members')->where('id', $member->id)->first();
        $this->assertSame(['2026-01-31', '2026-01-01', '2026-02-28'], [$row->latest_end_date, $row->latest_start_date, $row->memberships_end_date]);
    }

    public function test_file_references_are_signed_and_missing_files_answer_404(): void
    {
        [$gym, $token] = $this->gym();
        $ref = collect($this->export($gym, $token))->firstWhere('r.path', 'gyms/logo.png')['r'];
        $url = "/api/v1/gyms/{$gym->id}/move/file?";

        $ok = $this->get($url . http_build_query($ref), Accounts::bearer($token))->assertOk();
        $this->assertSame('PNGDATA', file_get_contents($ok->baseResponse->getFile()->getPathname()));
        $this->getJson($url . http_build_query(['sig' => str_repeat('0', 64)] + $ref), Accounts::bearer($token))
            ->assertStatus(403)->assertJsonPath('code', 'bad_signature');
        $other = ['path' => 'gyms/other.png'] + $ref;
        $this->getJson($url . http_build_query($other), Accounts::bearer($token))->assertStatus(403);
        Storage::disk('public')->delete('gyms/logo.png');
        $this->getJson($url . http_build_query($ref), Accounts::bearer($token))->assertNotFound();
    }

    public function test_only_the_owner_moves_only_on_the_hosted_service(): void
    {
        [$gym, $token] = $this->gym();
        $trainer = GymStaff::query()->where('gym_id', $gym->id)->where('role', 'trainer')->first()->user;
        $this->getJson("/api/v1/gyms/{$gym->id}/move/export", Accounts::bearer(Accounts::token($trainer)))
            ->assertStatus(403)->assertJsonPath('code', 'forbidden');
        $this->getJson('/api/v1/gyms/999/move/export', Accounts::bearer($token))->assertStatus(403);
        $this->getJson("/api/v1/gyms/{$gym->id}/move/export")->assertStatus(401);
        config(['tarvo.server' => 'gym-pc']);
        $this->getJson("/api/v1/gyms/{$gym->id}/move/export", Accounts::bearer($token))->assertNotFound();
    }

    public function test_finish_checks_the_password_and_later_changes_then_marks_the_gym_moved(): void
    {
        Carbon::setTestNow('2025-03-01 10:00:00');
        [$gym, $token] = $this->gym();
        $copiedAt = $this->export($gym, $token)[0]['exported_at'];
        $finish = fn (array $body) => $this->postJson("/api/v1/gyms/{$gym->id}/move/finish", $body, Accounts::bearer($token));

        $finish(['password' => 'wrong', 'copied_at' => $copiedAt])
            ->assertStatus(422)->assertJsonPath('errors.password.0', 'The password is not correct.');

        Carbon::setTestNow('2025-03-01 10:05:00');
        $gym->forceFill(['city' => 'Oran'])->save();
        $finish(['password' => Accounts::PASSWORD, 'copied_at' => $copiedAt])->assertStatus(409)->assertJsonPath('code', 'move_changed');

        $copiedAt = $this->export($gym, $token)[0]['exported_at'];
        $finish(['password' => Accounts::PASSWORD, 'copied_at' => $copiedAt, 'server_url' => 'https://gym.example.test'])
            ->assertOk()->assertJsonPath('data.server_url', 'https://gym.example.test');
        $this->assertSame('https://gym.example.test', $gym->fresh()->moved_to);
        $this->getJson("/api/v1/gyms/{$gym->id}/move/export", Accounts::bearer($token))->assertStatus(409)->assertJsonPath('code', 'gym_moved');
    }

    /** @return array<string, array{callable(array): array, array, string}> */
    public static function brokenExports(): array
    {
        return [
            'no trailer' => [static fn (array $l) => array_slice($l, 0, -1), ['--fresh' => true], 'move_incomplete'],
            'a row fewer than the trailer says' => [static fn (array $l) => array_values(array_filter($l, static fn ($x) => ! (($x['t'] ?? '') === 'gym_staff' && ($x['r']['role'] ?? '') === 'trainer'))), ['--fresh' => true], 'move_incomplete'],
            'a line that is not JSON' => [static fn (array $l) => array_merge([$l[0], '{"t":'], array_slice($l, 1)), ['--fresh' => true], 'move_unreadable'],
            'a schema this server lacks' => [static function (array $l) {
                $l[0]['schema'] = '2999_01_01_000000_future';
                return $l;
            }, ['--fresh' => true], 'move_schema'],
            'another format' => [static function (array $l) {
                $l[0]['format'] = 2;
                return $l;
            }, ['--fresh' => true], 'move_schema'],
            'a row naming a user it lacks' => [static function (array $l) {
                $l = array_values(array_filter($l, static fn ($x) => ! (($x['t'] ?? '') === 'users' && ($x['r']['name'] ?? '') === 'Trainer')));
                $l[count($l) - 1]['counts']['users']--;

                return $l;
            }, ['--fresh' => true], 'move_broken'],
            'an unknown table' => [static fn (array $l) => array_merge([$l[0], ['t' => 'secrets', 'r' => ['id' => 1]]], array_slice($l, 1)), ['--fresh' => true], 'move_broken'],
            'a gym already here without --fresh' => [static fn (array $l) => $l, [], 'move_not_empty'],
        ];
    }

    /** @dataProvider brokenExports */
    public function test_a_broken_export_is_refused_with_its_code_and_changes_nothing(callable $break, array $options, string $code): void
    {
        [$gym, $token] = $this->gym();
        $lines = $this->export($gym, $token);
        Gym::query()->where('id', '!=', $gym->id)->delete();
        $before = self::rows();

        [$exit, $output, $error] = $this->import($this->write($break($lines)), $options);
        $this->assertSame(1, $exit, $output);
        $this->assertSame($code, $error["code"] ?? null, "[$output]");
        $this->assertEquals($before, self::rows());
    }

    public function test_another_gym_on_this_server_is_not_replaced(): void
    {
        [$gym, $token] = $this->gym();
        $lines = $this->export($gym, $token);
        [$exit, $output, $error] = $this->import($this->write($lines));
        $this->assertSame(1, $exit, $output);
        $this->assertSame('move_not_empty', $error['code']);
    }
}

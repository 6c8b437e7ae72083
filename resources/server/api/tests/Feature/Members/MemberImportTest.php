<?php

namespace Tests\Feature\Members;

use App\Models\Member;
use App\Move\MoveTables;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Facades\Artisan;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Symfony\Component\Console\Output\BufferedOutput;
use Tests\Support\Accounts;
use Tests\Support\Files;
use Tests\TestCase;

/** A gym moved here from an export made before the members' search names existed. */
class MemberImportTest extends TestCase
{
    use RefreshDatabase;

    public function test_members_imported_without_search_names_are_found_by_name(): void
    {
        config(['tarvo.server' => 'hosted']);
        $this->withoutMockingConsoleOutput();
        $this->seed(RolesAndPermissionsSeeder::class);
        Storage::fake('public');
        $owner = Accounts::user();
        $gym = Accounts::gym($owner, 'owner');
        $token = Accounts::token($owner);
        Member::factory()->gym($gym)->create(['full_name' => 'Hélène Œuvray']);

        $body = $this->get("/api/v1/gyms/{$gym->id}/move/export", Accounts::bearer($token))->assertOk()->streamedContent();
        $lines = array_map(static fn (string $l) => json_decode($l, true), array_values(array_filter(explode("\n", $body), 'strlen')));
        // As the older server wrote it: its schema, no search_name column.
        $lines[0]['schema'] = '2025_02_01_000250_create_checkins_table';
        foreach ($lines as &$line) {
            if (($line['t'] ?? null) === 'gym_members') {
                unset($line['r']['search_name']);
            }
        }
        unset($line);
        $dir = Files::tempDir('tarvo-import-');
        try {
            file_put_contents("$dir/export.ndjson", implode("\n", array_map('json_encode', $lines)) . "\n");
            foreach (array_reverse(MoveTables::carried()) as $table) {
                DB::table($table)->delete();
            }

            $this->assertSame(0, Artisan::call('tarvo:import-gym', ['file' => "$dir/export.ndjson", '--fresh' => true], new BufferedOutput()));
        } finally {
            Files::remove($dir);
        }

        $this->assertSame('helene oeuvray', DB::table('gym_members')->value('search_name'));
        $this->getJson("/api/v1/gyms/{$gym->id}/members?q=helene", Accounts::bearer(Accounts::token($owner)))
            ->assertOk()->assertJsonPath('meta.total', 1);
    }
}

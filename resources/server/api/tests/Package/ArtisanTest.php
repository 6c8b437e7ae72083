<?php

namespace Tests\Package;

use App\Jobs\RecordHeartbeat;
use Database\Seeders\ExerciseSeeder;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Cache\FileStore;
use Illuminate\Filesystem\Filesystem;
use PDO;
use PHPUnit\Framework\TestCase;
use Tests\Support\GymPc;

class ArtisanTest extends TestCase
{
    private GymPc $pc;

    protected function setUp(): void
    {
        $this->pc = GymPc::create();
    }

    protected function tearDown(): void
    {
        $this->pc->remove();
    }

    private function succeeds(string ...$args): string
    {
        $result = $this->pc->artisan(...$args);
        $this->assertSame(0, $result->code, implode(' ', $args) . ":\n" . $result->output());
        $this->assertSame('', $result->stderr, implode(' ', $args) . ' writes nothing to standard error');

        return $result->stdout;
    }

    private function db(): PDO
    {
        return new PDO('sqlite:' . $this->pc->database());
    }

    /** @return array<string, int> */
    private function counts(): array
    {
        $counts = [];
        foreach (['migrations', 'roles', 'permissions', 'permission_role', 'exercises'] as $table) {
            $counts[$table] = (int) $this->db()->query("SELECT count(*) FROM $table")->fetchColumn();
        }

        return $counts;
    }

    public function test_start_sequence_migrates_and_seeds_a_new_database_and_can_repeat(): void
    {
        $this->assertFileDoesNotExist($this->pc->database());

        $this->succeeds('migrate', '--force');
        $this->succeeds('db:seed', '--class=RolesAndPermissionsSeeder', '--force');
        $this->succeeds('db:seed', '--class=ExerciseSeeder', '--force');
        $first = $this->counts();

        $this->assertStringContainsString('Nothing to migrate', $this->succeeds('migrate', '--force'));
        $this->succeeds('db:seed', '--class=RolesAndPermissionsSeeder', '--force');
        $this->succeeds('db:seed', '--class=ExerciseSeeder', '--force');

        $this->assertSame($first, $this->counts());
        $this->assertSame(count(RolesAndPermissionsSeeder::ABILITIES), $first['permissions']);
        $this->assertSame(count(ExerciseSeeder::EXERCISES), $first['exercises']);
        $abilities = fn (string $role) => $this->db()->query(
            "SELECT p.name FROM permissions p JOIN permission_role pr ON pr.permission_id = p.id
             JOIN roles r ON r.id = pr.role_id WHERE r.name = '$role' ORDER BY p.name"
        )->fetchAll(PDO::FETCH_COLUMN);
        $this->assertCount(12, $abilities('owner'));
        $this->assertNotContains('manage_staff', $abilities('receptionist'));
        $this->assertContains('record_attendance', $abilities('trainer'));

        $this->assertSame('wal', $this->db()->query('PRAGMA journal_mode')->fetchColumn());
        // The framework's cache files go to the data folder, not into the package.
        $this->assertFileExists($this->pc->data . '/cache/packages.php');
        $this->assertFileExists($this->pc->data . '/cache/services.php');
        $this->assertSame([], glob($this->pc->api . '/bootstrap/cache/*.php'));
    }

    public function test_scheduler_queues_the_heartbeat_and_the_queue_worker_runs_it(): void
    {
        $this->succeeds('migrate', '--force');

        $this->succeeds('schedule:run');
        $queued = $this->db()->query('SELECT payload FROM jobs')->fetchAll(PDO::FETCH_COLUMN);
        $this->assertCount(1, $queued);
        $this->assertSame(RecordHeartbeat::class, json_decode($queued[0], true)['displayName']);

        $this->succeeds('queue:work', '--once', '--sleep=3', '--tries=3');

        $this->assertSame(0, (int) $this->db()->query('SELECT count(*) FROM jobs')->fetchColumn());
        $this->assertSame(0, (int) $this->db()->query('SELECT count(*) FROM failed_jobs')->fetchColumn());
        $cache = new FileStore(new Filesystem(), $this->pc->data . '/storage/framework/cache/data');
        $this->assertEqualsWithDelta(microtime(true) * 1000, $cache->get(RecordHeartbeat::CACHE_KEY), 60_000);
    }
}

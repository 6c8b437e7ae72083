<?php

namespace Tests\Package;

use PHPUnit\Framework\TestCase;
use Tests\Support\GymPc;
use Tests\Support\Worker;

class WorkerTest extends TestCase
{
    private static GymPc $pc;

    private static Worker $worker;

    public static function setUpBeforeClass(): void
    {
        self::$pc = GymPc::create();
        // Files that must never be answered as they are, placed in this
        // test's copy of the package.
        file_put_contents(self::$pc->api . '/public/.env', 'APP_KEY=secret');
        file_put_contents(self::$pc->api . '/public/extra.php', '<?php echo "executed";');
        self::$worker = self::$pc->startWorker(GymPc::freePort());
    }

    public static function tearDownAfterClass(): void
    {
        self::$worker->stop();
        unlink(self::$pc->api . '/public/.env');
        unlink(self::$pc->api . '/public/extra.php');
        self::$pc->remove();
    }

    public function test_health_probe_answers_over_http_1_1(): void
    {
        $answer = self::$worker->request('GET', '/api/health?probe=1', ['Accept' => 'application/json']);

        $this->assertSame(200, $answer['status']);
        $this->assertSame('HTTP/1.1', $answer['version']);
        $this->assertSame('application/json', $answer['headers']['content-type']);
        $body = json_decode($answer['body'], true);
        $this->assertSame('tarvo', $body['app']);
        $this->assertSame('gym-pc', $body['server']);
        $this->assertArrayNotHasKey('x-powered-by', $answer['headers']);
    }

    public function test_files_of_the_public_folder_are_served_as_they_are(): void
    {
        $answer = self::$worker->request('GET', '/robots.txt');

        $this->assertSame(200, $answer['status']);
        $this->assertSame(file_get_contents(self::$pc->api . '/public/robots.txt'), $answer['body']);
    }

    /** @return array<string, array{string}> */
    public static function pathsOutsideThePublicFiles(): array
    {
        return [
            'parent folder' => ['/../artisan'],
            'encoded parent folder' => ['/%2e%2e/artisan'],
            'hidden file' => ['/.env'],
            'PHP file other than the front controller' => ['/extra.php'],
            'NUL byte' => ['/robots.txt%00'],
            'unknown API path' => ['/api/v1/nothing'],
        ];
    }

    /** @dataProvider pathsOutsideThePublicFiles */
    public function test_other_paths_reach_the_application_only(string $path): void
    {
        $answer = self::$worker->request('GET', $path, ['Accept' => 'application/json']);

        $this->assertSame(404, $answer['status'], $answer['body']);
        $this->assertSame('HTTP/1.1', $answer['version']);
        $this->assertSame('not_found', json_decode($answer['body'], true)['code'] ?? null, $answer['body']);
    }

    public function test_stopping_the_worker_process_frees_its_port(): void
    {
        $pc = GymPc::create();
        $worker = $pc->startWorker(GymPc::freePort());
        try {
            $this->assertTrue($worker->accepts());
            $worker->stop();
            $this->assertFalse($worker->accepts(), 'PHP itself was the process, not a child of the launcher');
        } finally {
            $worker->stop();
            $pc->remove();
        }
    }
}

<?php

namespace Tests\Package;

use PDO;
use PHPUnit\Framework\TestCase;
use Tests\Support\GymPc;
use Tests\Support\Worker;

/**
 * Several PHP workers on one database, as behind the gym PC's gateway,
 * receiving the same write at the same time.
 */
class ConcurrentWritesTest extends TestCase
{
    private GymPc $pc;

    /** @var list<Worker> */
    private array $workers = [];

    protected function setUp(): void
    {
        $this->pc = GymPc::create();
        foreach ([['migrate', '--force'], ['db:seed', '--class=RolesAndPermissionsSeeder', '--force']] as $args) {
            $result = $this->pc->artisan(...$args);
            $this->assertSame(0, $result->code, $result->output());
        }
        for ($i = 0; $i < 3; $i++) {
            $this->workers[] = $this->pc->startWorker(GymPc::freePort());
        }
    }

    protected function tearDown(): void
    {
        foreach ($this->workers as $worker) {
            $worker->stop();
        }
        $this->pc->remove();
    }

    private function rows(string $table): int
    {
        return (int) (new PDO('sqlite:' . $this->pc->database()))->query("SELECT count(*) FROM $table")->fetchColumn();
    }

    public function test_the_same_write_sent_at_once_to_several_workers_takes_effect_once(): void
    {
        $body = json_encode([
            'name' => 'Yacine Saadi', 'phone' => '0555800001', 'password' => 'long enough', 'password_confirmation' => 'long enough',
            'gym' => ['name' => 'Summit Gym', 'wilaya' => 'Setif'],
        ]);
        $headers = [
            'Accept' => 'application/json',
            'Content-Type' => 'application/json',
            'X-Corvel-Desktop' => '1.11.2',
            'Idempotency-Key' => 'c0ffee00-0000-4000-8000-000000000001',
        ];
        $requests = [];
        for ($i = 0; $i < 6; $i++) {
            $requests[] = [$this->workers[$i % 3], 'POST', '/api/v1/auth/register-gym', $headers, $body];
        }

        $answers = Worker::requestAll($requests);

        $created = [];
        foreach ($answers as $answer) {
            if ($answer['status'] === 201) {
                $created[] = $answer['body'];
            } else {
                $this->assertSame(409, $answer['status'], $answer['body']);
                $this->assertSame('request_in_progress', json_decode($answer['body'], true)['code']);
                $this->assertSame('1', $answer['headers']['retry-after'] ?? null);
            }
        }
        $this->assertNotEmpty($created);
        $this->assertCount(1, array_unique($created), 'every 201 is the first answer');
        $this->assertSame(1, $this->rows('users'));
        $this->assertSame(1, $this->rows('gyms'));

        $repeat = $this->workers[0]->request('POST', '/api/v1/auth/register-gym', $headers, $body);
        $this->assertSame(201, $repeat['status']);
        $this->assertSame('true', $repeat['headers']['idempotent-replayed'] ?? null);
        $this->assertSame($created[0], $repeat['body']);
    }
}

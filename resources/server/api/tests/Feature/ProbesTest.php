<?php

namespace Tests\Feature;

use Tests\Support\Env;
use Tests\TestCase;

class ProbesTest extends TestCase
{
    /** @return array<string, array{?string, string}> */
    public static function modes(): array
    {
        return [
            'gym PC' => ['1', 'gym-pc'],
            'hosted, variable absent' => [null, 'hosted'],
            'hosted, variable not "1"' => ['0', 'hosted'],
        ];
    }

    /** @dataProvider modes */
    public function test_both_probes_name_the_app_and_the_server_mode(?string $gymPc, string $server): void
    {
        Env::set('TARVO_GYM_PC', $gymPc);
        $this->refreshApplication();

        $health = $this->getJson('/api/health');
        $health->assertOk();
        $this->assertStringContainsString('no-store', $health->headers->get('Cache-Control'));
        $this->assertSame(['app', 'server', 'version', 'now'], array_keys($health->json()));
        $this->assertSame('tarvo', $health->json('app'));
        $this->assertSame($server, $health->json('server'));
        $this->assertIsString($health->json('version'));
        $this->assertIsInt($health->json('now'));
        $this->assertEqualsWithDelta(microtime(true) * 1000, $health->json('now'), 60_000);

        $this->getJson('/api/v1/server')
            ->assertOk()
            ->assertJsonPath('data.app', 'tarvo')
            ->assertJsonPath('data.server', $server)
            ->assertJsonPath('data.gym.name', 'Tarvo');
    }

    protected function tearDown(): void
    {
        Env::set('TARVO_GYM_PC', '1');
        parent::tearDown();
    }
}

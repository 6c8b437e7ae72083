<?php

namespace Tests\Feature;

use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\TestCase;

class DesktopVersionTest extends TestCase
{
    use RefreshDatabase;

    protected function setUp(): void
    {
        parent::setUp();
        config(['tarvo.min_desktop_version' => '1.11.0']);
    }

    /** @return array<string, array{?string, bool}> */
    public static function versions(): array
    {
        return [
            'no header (a browser)' => [null, true],
            'the minimum' => ['1.11.0', true],
            'newer patch' => ['1.11.2', true],
            'newer minor, compared as numbers' => ['1.100.0', true],
            'newer, with build metadata' => ['2.0.0+win.5', true],
            'older patch' => ['1.10.9', false],
            'pre-release of the minimum' => ['1.11.0-rc.1', false],
            'unreadable' => ['Tarvo', false],
            'empty' => ['', false],
        ];
    }

    /** @dataProvider versions */
    public function test_a_desktop_program_older_than_the_minimum_is_answered_426(?string $version, bool $served): void
    {
        $headers = $version === null ? [] : ['X-Corvel-Desktop' => $version];

        $answer = $this->postJson('/api/v1/auth/login', ['login' => 'nobody@example.test', 'password' => 'x'], $headers);

        if ($served) {
            $answer->assertStatus(422);
        } else {
            $answer->assertStatus(426)
                ->assertJsonPath('code', 'upgrade_required')
                ->assertJsonPath('data.minimum_version', '1.11.0');
            $this->assertSame(['message', 'code', 'errors', 'data'], array_keys($answer->json()));
        }
    }

    public function test_the_probes_answer_any_version_and_the_refusal_is_readable_across_origins(): void
    {
        $old = ['X-Corvel-Desktop' => '0.9.0', 'Origin' => 'tarvo://localhost'];

        $this->getJson('/api/health', $old)->assertOk();
        $this->getJson('/api/v1/server', $old)->assertOk();
        $this->getJson('/api/v1/auth/me', $old)->assertStatus(426)->assertHeader('Access-Control-Allow-Origin', '*');
    }
}

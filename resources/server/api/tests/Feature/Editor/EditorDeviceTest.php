<?php

namespace Tests\Feature\Editor;

use App\Models\EditorDevice;
use App\Models\Gym;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class EditorDeviceTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const NOT_CONFIGURED = [
        'configured' => false, 'this_device' => false, 'device_name' => null, 'online' => false, 'released' => false,
        'seen_at' => null, 'claimed_at' => null, 'user' => null, 'pending' => 0, 'others_can_edit' => true, 'others_can_add' => true,
    ];

    protected function setUp(): void
    {
        parent::setUp();
        Carbon::setTestNow('2026-12-16 09:30:00');
        $this->openGymAsOwner(['name' => 'Karim']);
    }

    /** A request from a desk (null: none named). */
    private function desk(?string $desk, string $method, string $path = '', array $body = []): TestResponse
    {
        $headers = $this->bearer() + ($desk !== null ? ['X-Desk-Device' => $desk] : []);

        return $this->json($method, "/api/v1/gyms/{$this->gym->id}/editor$path", $body, $headers);
    }

    private function claim(string $desk, string $name = 'Front desk PC', bool $force = false): TestResponse
    {
        return $this->desk($desk, 'PUT', '', ['device_name' => $name, 'force' => $force]);
    }

    private function heartbeat(string $desk, int $pending, bool $release = false): TestResponse
    {
        return $this->desk($desk, 'POST', '/heartbeat', ['pending' => $pending, 'release' => $release]);
    }

    private function later(int $seconds): void
    {
        Carbon::setTestNow(Carbon::now()->addSeconds($seconds));
    }

    public function test_a_claimed_desk_is_the_editor_and_the_others_see_it(): void
    {
        $this->desk('desk-a', 'GET')->assertOk()->assertExactJson(['data' => self::NOT_CONFIGURED]);

        $this->claim('desk-a', '  Front desk PC  ')->assertOk()->assertExactJson(['data' => [
            'configured' => true, 'this_device' => true, 'device_name' => 'Front desk PC', 'online' => true, 'released' => false,
            'seen_at' => '2026-12-16T09:30:00Z', 'claimed_at' => '2026-12-16T09:30:00Z', 'user' => ['name' => 'Karim'], 'pending' => 0,
            'others_can_edit' => true, 'others_can_add' => true,
        ]]);
        $this->desk('desk-b', 'GET')->assertJsonPath('data.this_device', false)->assertJsonPath('data.device_name', 'Front desk PC');
        $this->desk(null, 'GET')->assertJsonPath('data.this_device', false)->assertJsonPath('data.configured', true);

        // the editor claiming again only renames itself
        $this->later(30);
        $this->claim('desk-a', 'Reception')->assertOk()
            ->assertJsonPath('data.device_name', 'Reception')
            ->assertJsonPath('data.claimed_at', '2026-12-16T09:30:00Z');
        $this->assertSame(1, EditorDevice::query()->count());
    }

    public function test_a_silent_editor_goes_offline_after_a_minute_and_the_others_lose_their_rights(): void
    {
        $this->claim('desk-a')->assertOk();
        $this->later(40);
        $this->heartbeat('desk-a', 0)->assertOk()->assertJsonPath('data.seen_at', '2026-12-16T09:30:40Z');

        $this->later(60);
        $this->desk('desk-b', 'GET')->assertJsonPath('data.online', true);
        $this->later(1);
        $this->desk('desk-b', 'GET')
            ->assertJsonPath('data.online', false)
            ->assertJsonPath('data.others_can_edit', false)
            ->assertJsonPath('data.others_can_add', false);

        // its next heartbeat brings it back
        $this->heartbeat('desk-a', 2)->assertOk()
            ->assertJsonPath('data.online', true)->assertJsonPath('data.pending', 2)->assertJsonPath('data.others_can_edit', true);
    }

    public function test_an_editor_that_closed_with_everything_sent_lets_the_others_add(): void
    {
        $this->claim('desk-a')->assertOk();

        $this->heartbeat('desk-a', 3, true)->assertOk()->assertJsonPath('data.released', false)->assertJsonPath('data.online', true);
        $this->heartbeat('desk-a', 0, true)->assertOk()
            ->assertJsonPath('data.released', true)
            ->assertJsonPath('data.online', false)
            ->assertJsonPath('data.others_can_edit', false)
            ->assertJsonPath('data.others_can_add', true);
    }

    /** @return array<string, array{string, int, bool, int, bool}> */
    public static function editorStates(): array
    {
        // pending, release, seconds of silence, whether another desk must wait
        $states = [
            'online with nothing to send' => [0, false, 10, false],
            'online with changes to send' => [3, false, 10, true],
            'silent for over a minute' => [0, false, 61, true],
            'closed with everything sent' => [0, true, 3600, false],
            'closing with changes left' => [2, true, 10, true],
        ];
        $cases = [];
        foreach (['claim', 'clear'] as $action) {
            foreach ($states as $name => $state) {
                $cases["$action, $name"] = [$action, ...$state];
            }
        }

        return $cases;
    }

    /** @dataProvider editorStates */
    public function test_another_desk_waits_for_a_device_that_may_hold_unsent_changes(string $action, int $pending, bool $release, int $silence, bool $busy): void
    {
        $this->claim('desk-a')->assertOk();
        $this->heartbeat('desk-a', $pending, $release)->assertOk();
        $this->later($silence);

        $answer = $action === 'claim' ? $this->claim('desk-b', 'Office computer') : $this->desk('desk-b', 'DELETE');

        if ($busy) {
            $answer->assertStatus(409)->assertJsonPath('code', 'editor_busy')->assertJsonPath('data.device_name', 'Front desk PC');
            $this->assertSame('desk-a', EditorDevice::query()->sole()->device_id);
        } else {
            $answer->assertOk()->assertJsonPath('data.configured', $action === 'claim');
            $this->assertSame($action === 'claim' ? ['desk-b'] : [], EditorDevice::query()->pluck('device_id')->all());
        }
    }

    public function test_a_forced_claim_takes_over_and_the_old_editor_learns_it(): void
    {
        $this->claim('desk-a')->assertOk();
        $this->heartbeat('desk-a', 5)->assertOk();

        $this->claim('desk-b', 'Office computer')->assertStatus(409)->assertJsonPath('code', 'editor_busy');
        $this->claim('desk-b', 'Office computer', true)->assertOk()
            ->assertJsonPath('data.this_device', true)->assertJsonPath('data.device_name', 'Office computer')->assertJsonPath('data.pending', 0);

        $this->heartbeat('desk-a', 5)->assertStatus(409)->assertJsonPath('code', 'not_editor_device')->assertJsonPath('data.this_device', false);
        $this->desk('desk-b', 'GET')->assertJsonPath('data.pending', 0);
    }

    public function test_a_forced_clear_removes_a_busy_editor(): void
    {
        $this->claim('desk-a')->assertOk();
        $this->heartbeat('desk-a', 1)->assertOk();

        $this->json('DELETE', "/api/v1/gyms/{$this->gym->id}/editor?force=1", [], $this->bearer())->assertOk()->assertExactJson(['data' => self::NOT_CONFIGURED]);
        $this->heartbeat('desk-a', 1)->assertStatus(409)->assertJsonPath('code', 'not_editor_device');
        $this->assertSame(0, EditorDevice::query()->count());
    }

    public function test_a_heartbeat_without_an_editor_or_requests_without_a_desk_are_refused(): void
    {
        $this->heartbeat('desk-a', 0)->assertStatus(409)->assertJsonPath('code', 'not_editor_device');
        $this->desk(null, 'PUT', '', ['device_name' => 'PC'])->assertStatus(422)->assertJsonPath('code', 'desk_device_required');
        $this->desk(null, 'POST', '/heartbeat', ['pending' => 0])->assertStatus(422)->assertJsonPath('code', 'desk_device_required');
        $this->claim('desk-a', '   ')->assertStatus(422)->assertJsonValidationErrors(['device_name']);
        $this->claim('desk-a', str_repeat('n', 101))->assertStatus(422)->assertJsonValidationErrors(['device_name']);
        $this->assertSame(0, EditorDevice::query()->count());

        $this->claim('desk-a')->assertOk();
        $this->heartbeat('desk-a', -1)->assertStatus(422)->assertJsonValidationErrors(['pending']);
    }

    public function test_each_gym_has_its_own_editor(): void
    {
        $other = Accounts::user();
        $otherGym = Accounts::gym($other, 'owner', 'Other Gym');
        $this->claim('desk-a')->assertOk();

        $this->json('GET', "/api/v1/gyms/{$otherGym->id}/editor", [], Accounts::bearer(Accounts::token($other)) + ['X-Desk-Device' => 'desk-a'])
            ->assertOk()->assertJsonPath('data.configured', false);
        $this->json('POST', "/api/v1/gyms/{$otherGym->id}/editor/heartbeat", ['pending' => 0], Accounts::bearer(Accounts::token($other)) + ['X-Desk-Device' => 'desk-a'])
            ->assertStatus(409)->assertJsonPath('code', 'not_editor_device');
    }
}

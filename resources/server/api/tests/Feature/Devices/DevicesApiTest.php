<?php

namespace Tests\Feature\Devices;

use App\Models\Device;
use App\Models\DeviceCommand;
use App\Models\DeviceUser;
use App\Models\Member;
use App\Models\Section;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The devices pages' endpoints, the member's fingerprint card and the attendance settings. */
class DevicesApiTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-12 10:00:00');
    }

    private function person(Device $device, string $pin, array $values = []): DeviceUser
    {
        return DeviceUser::query()->create(['gym_id' => $device->gym_id, 'device_id' => $device->id, 'pin' => $pin] + $values);
    }

    public function test_a_device_is_added_by_its_serial_which_no_other_gym_may_have(): void
    {
        $answer = $this->send('POST', '/devices', ['name' => 'Entrance', 'serial_number' => ' ckj-1234567 '])->assertCreated()
            ->assertJsonPath('data.serial_number', 'CKJ-1234567')
            ->assertJsonPath('data.direction', 'in')
            ->assertJsonPath('data.is_online', false)
            ->assertJsonPath('data.last_seen_at', null)
            ->assertJsonPath('data.open_commands_count', 1);
        $this->assertSame('INFO', DeviceCommand::query()->sole()->command, 'the terminal is asked to describe itself');

        Device::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create(['serial_number' => 'ZK0001']);
        foreach (['CKJ-1234567', 'zk0001'] as $taken) {
            $this->send('POST', '/devices', ['name' => 'Again', 'serial_number' => $taken], ['Accept-Language' => 'en'])->assertStatus(422)
                ->assertJsonPath('errors.serial_number.0', 'A device with this serial number is already registered.');
        }
        $this->send('POST', '/devices', ['name' => 'Bad', 'serial_number' => "AB\tC"])->assertStatus(422)->assertJsonValidationErrors('serial_number');
        $this->send('POST', '/devices', ['serial_number' => 'ABC'])->assertStatus(422)->assertJsonValidationErrors('name');
        $this->assertSame(2, Device::query()->count());
        $this->assertSame($answer->json('data.id'), Device::query()->where('gym_id', $this->gym->id)->value('id'));
    }

    public function test_an_add_with_an_idempotency_key_takes_effect_once(): void
    {
        $body = ['name' => 'Entrance', 'serial_number' => 'CKJ1'];
        $first = $this->send('POST', '/devices', $body, ['Idempotency-Key' => 'add-device-1'])->assertCreated()->json('data.id');
        $again = $this->send('POST', '/devices', $body, ['Idempotency-Key' => 'add-device-1'])->assertCreated()->json('data.id');

        $this->assertSame($first, $again);
        $this->assertSame(1, Device::query()->count());
        $this->assertSame(1, DeviceCommand::query()->count());
    }

    public function test_the_list_shows_each_device_with_its_figures_and_the_servers_address(): void
    {
        $pool = Section::factory()->gym($this->gym)->create(['name' => 'Pool']);
        $device = Device::factory()->gym($this->gym)->create(['name' => 'Pool door', 'section_id' => $pool->id, 'direction' => 'out',
            'last_seen_at' => '2026-03-12 09:59:00', 'fingerprint_capacity' => 3000, 'fp_version' => '10']);
        $idle = Device::factory()->gym($this->gym)->create(['name' => 'Back', 'last_seen_at' => '2026-03-12 09:57:00', 'reported_fingerprints' => 40]);
        Member::factory()->gym($this->gym)->create(['device_pin' => '1']);
        Member::factory()->gym($this->gym)->binned()->create(['device_pin' => null]);
        $this->person($device, '1', ['fingerprints' => 2, 'has_face' => true]);
        $this->person($device, '2', ['fingerprints' => 1]);
        DeviceCommand::query()->create(['gym_id' => $this->gym->id, 'device_id' => $device->id, 'type' => 'info', 'command' => 'INFO', 'status' => 'sent']);
        Device::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create();

        $data = $this->getJson("http://gym.example:8080/api/v1/gyms/{$this->gym->id}/devices", $this->bearer())->assertOk()->json('data');

        $this->assertSame(['host' => 'gym.example', 'port' => 8080], $data['server']);
        $this->assertSame(['Back', 'Pool door'], array_column($data['devices'], 'name'));
        [$back, $pool] = $data['devices'];
        $this->assertSame([false, 0, 40, null], [$back['is_online'], $back['user_count'], $back['fingerprint_count'], $back['fingerprint_capacity']]);
        $this->assertSame([true, '2026-03-12T09:59:00Z', 'Pool', 'out', 2, 1, 1, 3, 3000, '10', 1], [
            $pool['is_online'], $pool['last_seen_at'], $pool['section_name'], $pool['direction'], $pool['user_count'], $pool['linked_users_count'],
            $pool['face_count'], $pool['fingerprint_count'], $pool['fingerprint_capacity'], $pool['fp_version'], $pool['open_commands_count'],
        ]);
    }

    public function test_a_device_is_shown_renamed_moved_and_removed(): void
    {
        $device = Device::factory()->gym($this->gym)->create();
        $pool = Section::factory()->gym($this->gym)->create();
        $theirSection = Section::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create();
        for ($i = 0; $i < 52; $i++) {
            DeviceCommand::query()->create(['gym_id' => $this->gym->id, 'device_id' => $device->id, 'type' => 'info', 'command' => 'INFO',
                'status' => 'failed', 'return_code' => -1, 'created_by' => $this->gym->staff()->value('user_id')]);
        }

        $shown = $this->send('GET', "/devices/{$device->id}")->assertOk()->json('data');
        $this->assertCount(50, $shown['commands']);
        $this->assertGreaterThan($shown['commands'][1]['id'], $shown['commands'][0]['id']);
        $this->assertSame(['info', 'failed', -1], [$shown['commands'][0]['type'], $shown['commands'][0]['status'], $shown['commands'][0]['return_code']]);
        $this->assertNotNull($shown['commands'][0]['created_by']['name']);

        $this->send('PUT', "/devices/{$device->id}", ['name' => 'Front'])->assertOk()->assertJsonPath('data.name', 'Front');
        $this->send('PUT', "/devices/{$device->id}", ['section_id' => $pool->id])->assertOk()->assertJsonPath('data.section_id', $pool->id);
        $this->send('PUT', "/devices/{$device->id}", ['direction' => 'out'])->assertOk()->assertJsonPath('data.direction', 'out')->assertJsonPath('data.name', 'Front');
        $this->send('PUT', "/devices/{$device->id}", ['section_id' => $theirSection->id])->assertStatus(422)->assertJsonValidationErrors('section_id');
        $this->send('PUT', "/devices/{$device->id}", ['direction' => 'sideways'])->assertStatus(422)->assertJsonValidationErrors('direction');
        $this->send('PUT', "/devices/{$device->id}", ['section_id' => null])->assertOk()->assertJsonPath('data.section_id', null);

        $this->send('DELETE', "/devices/{$device->id}")->assertOk();
        $this->send('GET', "/devices/{$device->id}")->assertNotFound();
        $this->assertSame(0, DeviceCommand::query()->count());
    }

    public function test_another_gyms_device_is_not_found(): void
    {
        $theirs = Device::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create();

        foreach ([['GET', ''], ['PUT', ''], ['DELETE', ''], ['GET', '/users'], ['POST', '/sync-users'], ['POST', '/copy-fingerprints']] as [$method, $path]) {
            $this->send($method, "/devices/{$theirs->id}$path", ['name' => 'Mine'])->assertNotFound();
        }
        $this->assertSame(1, Device::query()->count());
        $this->assertSame(0, DeviceCommand::query()->count());
    }

    public function test_the_device_routes_need_manage_gym_and_the_member_card_manage_members(): void
    {
        $device = Device::factory()->gym($this->gym)->create();
        $member = Member::factory()->gym($this->gym)->create();
        $tokens = Accounts::staffTokens($this->gym);
        $gym = "/api/v1/gyms/{$this->gym->id}";
        $deviceRoutes = [['GET', '/devices'], ['POST', '/devices'], ['GET', "/devices/{$device->id}"], ['PUT', "/devices/{$device->id}"],
            ['DELETE', "/devices/{$device->id}"], ['POST', "/devices/{$device->id}/copy-fingerprints"], ['GET', "/devices/{$device->id}/users"],
            ['POST', "/devices/{$device->id}/sync-users"], ['DELETE', "/devices/{$device->id}/users/1"], ['GET', '/settings/attendance'], ['PUT', '/settings/attendance']];
        $memberRoutes = [['GET', "/members/{$member->id}/device"], ['POST', "/members/{$member->id}/device"], ['DELETE', "/members/{$member->id}/device"],
            ['POST', "/members/{$member->id}/device/link"], ['POST', "/members/{$member->id}/device/enroll"]];

        foreach ($deviceRoutes as [$method, $path]) {
            $this->json($method, $gym . $path, [], Accounts::bearer($tokens['receptionist']))->assertForbidden();
        }
        foreach ($memberRoutes as [$method, $path]) {
            $this->json($method, $gym . $path, [], Accounts::bearer($tokens['trainer']))->assertForbidden();
            $this->json($method, $gym . $path, [], Accounts::bearer($tokens['another gym\'s owner']))->assertNotFound();
        }
        $this->json('GET', $gym . '/devices', [], Accounts::bearer($tokens['manager']))->assertOk();
        $this->json('GET', $gym . "/members/{$member->id}/device", [], Accounts::bearer($tokens['receptionist']))->assertOk();
        $this->assertSame(1, Device::query()->count());
        $this->assertSame(0, DeviceCommand::query()->count());
    }

    public function test_the_people_of_a_device_are_searched_filtered_and_paged(): void
    {
        $device = Device::factory()->gym($this->gym)->create();
        $amine = Member::factory()->gym($this->gym)->create(['device_pin' => '2', 'full_name' => 'Amine Haddad']);
        foreach (['1' => 'KARIM', '2' => 'AMINE', '10' => 'Sara_B', '3' => 'ZAKB'] as $pin => $name) {
            $this->person($device, (string) $pin, ['name' => $name, 'fingerprints' => 1]);
        }
        $users = fn (string $query = '') => $this->send('GET', "/devices/{$device->id}/users$query")->assertOk();

        $this->assertSame(['1', '2', '3', '10'], array_column($users()->json('data'), 'pin'));
        $this->assertSame(['id' => $amine->id, 'full_name' => 'Amine Haddad'], $users('?linked=yes')->json('data.0.member'));
        $this->assertSame(['1', '3', '10'], array_column($users('?linked=no')->json('data'), 'pin'));
        $this->assertSame(['1'], array_column($users('?q=karim')->json('data'), 'pin'));
        $this->assertSame(['10'], array_column($users('?q=a_b')->json('data'), 'pin'), 'an underscore is a letter, not a wildcard');
        $this->assertSame(['10'], array_column($users('?q=10')->json('data'), 'pin'));
        $page = $users('?per_page=3&page=2');
        $this->assertSame(['10'], array_column($page->json('data'), 'pin'));
        $this->assertSame(['current_page' => 2, 'last_page' => 2, 'per_page' => 3, 'total' => 4, 'from' => 4, 'to' => 4], $page->json('meta'));
        $this->send('GET', "/devices/{$device->id}/users?linked=maybe")->assertStatus(422)->assertJsonValidationErrors('linked');
    }

    public function test_reading_people_again_and_removing_one_queue_commands(): void
    {
        $device = Device::factory()->gym($this->gym)->create();
        $this->person($device, '4');

        $this->send('POST', "/devices/{$device->id}/sync-users")->assertOk()->assertJsonPath('data.type', 'query_users')->assertJsonPath('data.status', 'pending');
        $this->send('DELETE', "/devices/{$device->id}/users/4")->assertOk()->assertJsonPath('data.type', 'delete_user')->assertJsonPath('data.pin', '4');
        $this->send('DELETE', "/devices/{$device->id}/users/5")->assertNotFound();

        $this->assertSame(['DATA QUERY USERINFO', 'DATA DELETE USERINFO PIN=4'], DeviceCommand::query()->orderBy('id')->pluck('command')->all());
    }

    public function test_copying_a_devices_fingerprints_needs_sharing_and_queues_copies_to_the_other_devices(): void
    {
        $front = Device::factory()->gym($this->gym)->create(['name' => 'Front']);
        $back = Device::factory()->gym($this->gym)->create(['name' => 'Back']);
        $this->person($front, '7', ['name' => 'AMINE', 'fingerprints' => 2, 'templates' => [0 => ['size' => 4, 'valid' => 1, 'template' => 'QUJD'], 3 => ['size' => 4, 'valid' => 1, 'template' => 'REVG']]]);
        $this->person($front, '8', ['name' => 'NOFINGER']);
        $this->person($back, '7', ['fingerprints' => 1, 'templates' => [0 => ['size' => 4, 'valid' => 1, 'template' => 'QUJD']]]);

        $this->send('POST', "/devices/{$front->id}/copy-fingerprints")->assertStatus(422)->assertJsonPath('code', 'sharing_off');

        $this->send('PUT', '/settings/attendance', ['share_fingerprints' => true])->assertOk()->assertJsonPath('data.share_fingerprints', true);
        $this->send('POST', "/devices/{$front->id}/copy-fingerprints")->assertOk()->assertJsonPath('data.queued', 1);
        $this->assertSame(
            ["DATA UPDATE FINGERTMP PIN=7\tFID=3\tSize=4\tValid=1\tTMP=REVG"],
            DeviceCommand::query()->where('device_id', $back->id)->pluck('command')->all(),
            'the finger the back door already holds is not sent again'
        );

        $this->send('POST', "/devices/{$front->id}/copy-fingerprints")->assertOk()->assertJsonPath('data.queued', 0);
    }

    public function test_attendance_settings_are_read_and_changed_within_their_bounds(): void
    {
        $this->send('GET', '/settings/attendance')->assertOk()->assertExactJson(['data' => [
            'self_checkin_mode' => 'disabled', 'has_location' => false, 'geofence_radius_m' => 150,
            'share_fingerprints' => false, 'device_removal_days' => 0, 'allow_member_qr' => true, 'allow_card' => true, 'allow_checkin_code' => true,
            'allow_face_checkin' => true,
        ]]);

        $this->send('PUT', '/settings/attendance', ['device_removal_days' => 30])->assertOk()
            ->assertJsonPath('data.device_removal_days', 30)->assertJsonPath('data.share_fingerprints', false);
        foreach ([-1, 3651, 'soon', null] as $bad) {
            $this->send('PUT', '/settings/attendance', ['device_removal_days' => $bad])->assertStatus(422)->assertJsonValidationErrors('device_removal_days');
        }
        $this->send('PUT', '/settings/attendance', ['share_fingerprints' => 'perhaps'])->assertStatus(422)->assertJsonValidationErrors('share_fingerprints');
        $this->assertSame(30, $this->gym->fresh()->device_removal_days);
    }

    public function test_the_checkin_list_names_the_gyms_devices(): void
    {
        $pool = Section::factory()->gym($this->gym)->create();
        Device::factory()->gym($this->gym)->create(['serial_number' => 'B2', 'direction' => 'out', 'section_id' => $pool->id]);
        Device::factory()->gym($this->gym)->create(['serial_number' => 'A1']);
        Device::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create(['serial_number' => 'C3']);

        $response = $this->send('GET', '/attendance/offline-roster')->assertOk();
        $devices = json_decode($response->streamedContent(), true, 512, JSON_THROW_ON_ERROR)['data']['devices'];

        $this->assertSame([
            ['serial_number' => 'A1', 'direction' => 'in', 'section_id' => null],
            ['serial_number' => 'B2', 'direction' => 'out', 'section_id' => $pool->id],
        ], $devices);
    }
}

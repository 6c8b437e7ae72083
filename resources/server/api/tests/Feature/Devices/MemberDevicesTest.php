<?php

namespace Tests\Feature\Devices;

use App\Models\Device;
use App\Models\DeviceAlert;
use App\Models\DeviceCommand;
use App\Models\DeviceUser;
use App\Models\Member;
use App\Models\Membership;
use App\Services\Devices\DeviceAlerts;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** A member on the gym's terminals, the removal of lapsed members, and the scan alerts of a day. */
class MemberDevicesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Device $front;

    private Device $back;

    private Member $member;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-12 10:00:00');
        $this->front = Device::factory()->gym($this->gym)->create(['name' => 'Front', 'last_seen_at' => '2026-03-12 09:59:30']);
        $this->back = Device::factory()->gym($this->gym)->create(['name' => 'Back']);
        $this->member = Member::factory()->gym($this->gym)->create(['full_name' => "Amine\tHaddad", 'device_pin' => null]);
    }

    private function person(Device $device, string $pin, array $values = []): DeviceUser
    {
        return DeviceUser::query()->create(['gym_id' => $device->gym_id, 'device_id' => $device->id, 'pin' => $pin] + $values);
    }

    private function card(string $method, string $path = '', array $body = []): \Illuminate\Testing\TestResponse
    {
        return $this->send($method, "/members/{$this->member->id}/device$path", $body, ['Accept-Language' => 'en']);
    }

    public function test_adding_a_member_gives_them_a_free_id_and_queues_them_on_every_device(): void
    {
        Member::factory()->gym($this->gym)->create(['device_pin' => '41']);
        $this->person($this->back, '57');
        $this->person($this->back, 'A9');

        $status = $this->card('POST')->assertOk()->json('data');

        $this->assertSame('58', $status['pin']);
        $this->assertSame('58', $this->member->fresh()->device_pin);
        $this->assertSame(['Back', 'Front'], array_column($status['devices'], 'name'));
        $this->assertSame([false, true], array_column($status['devices'], 'is_online'));
        $this->assertSame([false, false], array_column($status['devices'], 'on_device'));
        $this->assertSame(['add_user', 'pending', '58'], [$status['devices'][1]['commands'][0]['type'], $status['devices'][1]['commands'][0]['status'], $status['devices'][1]['commands'][0]['pin']]);
        // The tab of the name would have started another field of the command.
        $this->assertSame(["DATA UPDATE USERINFO PIN=58\tName=Amine Haddad"], DeviceCommand::query()->where('device_id', $this->front->id)->pluck('command')->all());

        // Asked again while the commands wait: nothing more is queued.
        $this->card('POST')->assertOk();
        $this->assertSame(2, DeviceCommand::query()->count());
    }

    public function test_enrolling_adds_the_member_when_needed_and_takes_the_next_free_finger(): void
    {
        $this->card('POST', '/enroll', ['device_id' => $this->front->id])->assertOk();
        $this->assertSame(['add_user', 'enroll_fingerprint'], DeviceCommand::query()->orderBy('id')->pluck('type')->all());
        $this->assertSame("ENROLL_FP PIN=1\tFID=0\tRETRY=3\tOVERWRITE=0", DeviceCommand::query()->orderByDesc('id')->value('command'));

        $this->person($this->front, '1', ['fingerprints' => 2, 'templates' => [0 => ['template' => 'QQ'], 1 => ['template' => 'Qg']]]);
        $status = $this->card('POST', '/enroll', ['device_id' => $this->front->id])->assertOk()->json('data');
        $this->assertSame("ENROLL_FP PIN=1\tFID=2\tRETRY=3\tOVERWRITE=0", DeviceCommand::query()->orderByDesc('id')->value('command'));
        $this->assertSame([true, 2], [$status['devices'][1]['on_device'], $status['devices'][1]['fingerprints']]);
        $this->assertSame('enroll_fingerprint', $status['devices'][1]['commands'][0]['type'], 'newest first');

        $theirs = Device::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create();
        $this->card('POST', '/enroll', ['device_id' => $theirs->id])->assertStatus(422)->assertJsonValidationErrors('device_id');
        $this->card('POST', '/enroll', ['device_id' => 'front'])->assertStatus(422)->assertJsonValidationErrors('device_id');
        $this->assertSame(0, DeviceCommand::query()->where('device_id', $theirs->id)->count());
    }

    public function test_linking_takes_an_id_a_device_holds_that_no_other_member_has(): void
    {
        $this->person($this->back, '12', ['name' => 'AMINE', 'fingerprints' => 1]);
        $this->person($this->back, '13');
        Member::factory()->gym($this->gym)->create(['device_pin' => '13']);

        $this->card('POST', '/link', ['pin' => '99'])->assertStatus(422)->assertJsonPath('errors.pin.0', 'No device of the gym has this ID.');
        $this->card('POST', '/link', ['pin' => '13'])->assertStatus(422)->assertJsonPath('errors.pin.0', 'Another member already has this device ID.');
        $this->card('POST', '/link', ['pin' => "12\tName=x"])->assertStatus(422)->assertJsonValidationErrors('pin');
        $this->assertNull($this->member->fresh()->device_pin);

        $this->card('POST', '/link', ['pin' => '12'])->assertOk()->assertJsonPath('data.pin', '12')
            ->assertJsonPath('data.devices.0.on_device', true)->assertJsonPath('data.devices.0.fingerprints', 1)
            ->assertJsonPath('data.devices.1.on_device', false);
    }

    public function test_removing_a_member_queues_their_removal_from_every_device(): void
    {
        $this->card('DELETE')->assertOk()->assertJsonPath('data.pin', null);
        $this->assertSame(0, DeviceCommand::query()->count(), 'a member without an id is on no device');

        $this->member->forceFill(['device_pin' => '5'])->save();
        $this->card('DELETE')->assertOk();
        $this->card('DELETE')->assertOk();
        $this->assertSame(['DATA DELETE USERINFO PIN=5', 'DATA DELETE USERINFO PIN=5'], DeviceCommand::query()->pluck('command')->all());
        $this->assertSame('5', $this->member->fresh()->device_pin);
    }

    public function test_a_gym_without_devices_cannot_add_a_member_and_a_member_in_the_bin_is_not_found(): void
    {
        Device::query()->delete();
        $this->card('POST')->assertStatus(422)->assertJsonPath('code', 'no_devices');
        $this->card('GET')->assertOk()->assertJsonPath('data.devices', []);

        $this->member->forceFill(['deleted_at' => Carbon::now()])->save();
        $this->card('GET')->assertNotFound();
    }

    public function test_lapsed_members_are_removed_after_the_set_days(): void
    {
        $lapsed = Member::factory()->gym($this->gym)->create(['device_pin' => '1']);
        Membership::factory()->member($lapsed)->days('2026-01-01', '2026-02-09')->create();
        $recent = Member::factory()->gym($this->gym)->create(['device_pin' => '2']);
        Membership::factory()->member($recent)->days('2026-01-01', '2026-02-11')->create();
        $renewed = Member::factory()->gym($this->gym)->create(['device_pin' => '3']);
        Membership::factory()->member($renewed)->days('2026-01-01', '2026-01-31')->create();
        Membership::factory()->member($renewed)->days('2026-03-01', '2026-03-31')->create();
        foreach (['1', '2', '3'] as $pin) {
            $this->person($this->front, $pin);
        }

        $this->artisan('devices:remove-lapsed')->assertExitCode(0);
        $this->assertSame(0, DeviceCommand::query()->count(), 'removal is off while the days are 0');

        // 30 days before 12 March is 10 February: a membership that ended on the 9th has lapsed.
        $this->gym->forceFill(['device_removal_days' => 30])->save();
        $this->artisan('devices:remove-lapsed')->assertExitCode(0);
        $this->artisan('devices:remove-lapsed')->assertExitCode(0);

        $this->assertSame(['DATA DELETE USERINFO PIN=1'], DeviceCommand::query()->pluck('command')->all());
        $this->assertSame($this->front->id, DeviceCommand::query()->value('device_id'), 'only the device that holds them');
    }

    public function test_the_alerts_of_a_day_are_read_with_their_member_and_device(): void
    {
        $this->member->forceFill(['device_pin' => '7'])->save();
        $alert = fn (string $at, ?string $member, string $result) => DeviceAlert::query()->create(['gym_id' => $this->gym->id, 'device_id' => $this->front->id,
            'gym_member_id' => $member, 'pin' => '7', 'device_user_name' => 'AMINE', 'result' => $result, 'message' => 'm', 'scanned_at' => $at]);
        // Algiers is UTC+1: 23:30 UTC on the 11th is already the 12th there.
        $alert('2026-03-11 22:59:00', null, 'unknown_user');
        $alert('2026-03-11 23:30:00', $this->member->id, 'denied');
        $alert('2026-03-12 22:30:00', null, 'unknown_user');
        $alert('2026-03-12 23:00:00', null, 'unknown_user');

        $day = app(DeviceAlerts::class)->forDay($this->gym, '2026-03-12');

        $this->assertSame(['2026-03-12T22:30:00Z', '2026-03-11T23:30:00Z'], array_column($day, 'scanned_at'));
        $this->assertSame(['id' => $this->member->id, 'full_name' => $this->member->full_name, 'photo' => null], $day[1]['member']);
        $this->assertSame(['Front', 'denied', '7', 'AMINE', 'm'], [$day[1]['device']['name'], $day[1]['result'], $day[1]['pin'], $day[1]['device_user_name'], $day[1]['message']]);
    }
}

<?php

namespace Tests\Feature\Devices;

use App\Models\Checkin;
use App\Models\Device;
use App\Models\DeviceAlert;
use App\Models\DeviceCommand;
use App\Models\DeviceUser;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Section;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The terminals' requests under /iclock/, as a terminal (or the gym PC's relay) sends them. */
class PushProtocolTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Device $device;

    private Member $member;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        // Thursday 12 March 2026, 11:00 in Algiers (UTC+1).
        Carbon::setTestNow('2026-03-12 10:00:00');
        $this->device = Device::factory()->gym($this->gym)->create(['serial_number' => 'CKJ1234567']);
        $this->member = Member::factory()->gym($this->gym)->create(['device_pin' => '7', 'full_name' => 'Amine Haddad']);
        Membership::factory()->member($this->member)->days('2026-03-01', '2026-04-30')->create();
    }

    private function terminal(string $method, string $uri, string $body = ''): TestResponse
    {
        return $this->call($method, $uri, [], [], [], ['CONTENT_TYPE' => 'text/plain', 'REMOTE_ADDR' => '192.168.1.50'], $body);
    }

    private function scans(string $body, string $serial = 'CKJ1234567'): TestResponse
    {
        return $this->terminal('POST', "/iclock/cdata?SN=$serial&table=ATTLOG&Stamp=9999", $body);
    }

    public function test_a_known_terminal_gets_its_handshake_and_is_seen(): void
    {
        $answer = $this->terminal('GET', '/iclock/cdata?SN=CKJ1234567&options=all&pushver=2.4.1')->assertOk();

        $this->assertStringStartsWith('text/plain', $answer->headers->get('Content-Type'));
        // Terminals set their clocks from the answer's Date.
        $this->assertMatchesRegularExpression('/^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT$/D', $answer->headers->get('Date'));
        $lines = explode("\n", $answer->getContent());
        $this->assertSame('GET OPTION FROM: CKJ1234567', $lines[0]);
        foreach (
            ['ATTLOGStamp=9999', 'ErrorDelay=30', 'Delay=5', 'TransTimes=00:00;14:05', 'TransInterval=1',
            'TransFlag=TransData AttLog EnrollUser ChgUser EnrollFP ChgFP FACE', 'Realtime=1', 'Encrypt=None', 'TimeZone=1'] as $line
        ) {
            $this->assertContains($line, $lines);
        }
        $device = $this->device->fresh();
        $this->assertSame('192.168.1.50', $device->last_ip);
        $this->assertSame('2026-03-12 10:00:00', $device->last_seen_at->format('Y-m-d H:i:s'));

        // The same with ".aspx", as some firmware asks.
        $this->assertSame($answer->getContent(), $this->terminal('GET', '/iclock/cdata.aspx?SN=CKJ1234567&options=all')->getContent());
    }

    public function test_an_unknown_terminal_gets_plain_answers_and_nothing_is_stored(): void
    {
        $answer = $this->terminal('GET', '/iclock/cdata?SN=NOBODY99&options=all')->assertOk()->getContent();
        $this->assertStringStartsWith("GET OPTION FROM: NOBODY99\nATTLOGStamp=9999", $answer);
        // The same lines as a known terminal's: the answer does not tell which serial numbers a gym added.
        $keys = static fn (string $text): array => array_map(static fn (string $line): string => explode('=', $line, 2)[0], array_slice(explode("\n", $text), 1));
        $this->assertSame($keys($this->terminal('GET', '/iclock/cdata?SN=CKJ1234567&options=all')->getContent()), $keys($answer));
        $this->assertContains('TimeZone=1', explode("\n", $answer), 'the default zone, Algiers');

        $this->scans("7\t2026-03-12 10:59:00\t0\t1", 'NOBODY99')->assertOk()->assertSeeText('OK: 1');
        $this->terminal('POST', '/iclock/cdata?SN=NOBODY99&table=OPERLOG', "USER PIN=7\tName=X")->assertOk()->assertSeeText('OK: 1');
        $this->assertSame('OK', $this->terminal('GET', '/iclock/getrequest?SN=NOBODY99')->getContent());

        $this->assertSame(1, Device::query()->count());
        $this->assertSame(0, Checkin::query()->count() + DeviceUser::query()->count() + DeviceAlert::query()->count());
    }

    public function test_a_granted_scan_is_one_biometric_visit_at_the_terminals_section(): void
    {
        $pool = Section::factory()->gym($this->gym)->create();
        $this->device->forceFill(['section_id' => $pool->id])->save();

        // Terminal wall clock 10:59:30 in Algiers is 09:59:30 UTC; the empty line is skipped.
        $this->scans("7\t2026-03-12 10:59:30\t0\t1\t0\r\n\r\n")->assertOk()->assertSeeText('OK: 1');

        $visit = Checkin::query()->sole();
        $this->assertSame(
            [$this->member->id, 'biometric', $pool->id, 'terminal:CKJ1234567', '2026-03-12 09:59:30', null],
            [$visit->gym_member_id, $visit->method, $visit->section_id, $visit->door, $visit->occurred_at->format('Y-m-d H:i:s'), $visit->recorded_by]
        );
        $this->assertSame(0, DeviceAlert::query()->count());
    }

    public function test_the_same_upload_delivered_twice_is_recorded_once(): void
    {
        $body = "7\t2026-03-12 08:00:00\t0\t1\n7\t2026-03-12 10:59:30\t0\t1";
        $this->scans($body)->assertSeeText('OK: 2');
        $this->assertSame(1, Checkin::query()->count(), 'the second scan of the day is a re-entry');

        $this->member->forceFill(['status' => 'blocked'])->save();
        $this->scans($body)->assertSeeText('OK: 2');

        $this->assertSame(1, Checkin::query()->count());
        $this->assertSame(0, DeviceAlert::query()->count(), 'the repeated lines were not decided again');
        $this->assertSame(1, $this->member->fresh()->checkins_count);
    }

    public function test_a_refused_scan_and_an_unknown_id_are_alerts_and_no_visit(): void
    {
        $this->member->forceFill(['status' => 'blocked'])->save();
        DeviceUser::query()->create(['gym_id' => $this->gym->id, 'device_id' => $this->device->id, 'pin' => '7', 'name' => 'AMINE']);

        $this->scans("7\t2026-03-12 10:58:00\t0\t1\n99\t2026-03-12 10:59:00\t0\t1\n\t2026-03-12 10:59:00\n8\t2026-03-12 10:59\t0\t1")
            ->assertOk()->assertSeeText('OK: 4');

        $this->assertSame(0, Checkin::query()->count());
        $alerts = DeviceAlert::query()->orderBy('scanned_at')->get();
        $this->assertCount(2, $alerts);
        $this->assertSame(
            ['denied', $this->member->id, '7', 'AMINE', __('checkin.reasons.member_blocked'), '2026-03-12 09:58:00'],
            [$alerts[0]->result, $alerts[0]->gym_member_id, $alerts[0]->pin, $alerts[0]->device_user_name, $alerts[0]->message, $alerts[0]->scanned_at->format('Y-m-d H:i:s')]
        );
        $this->assertSame(['unknown_user', null, '99'], [$alerts[1]->result, $alerts[1]->gym_member_id, $alerts[1]->pin]);
        $this->assertNotSame('', $alerts[1]->message);
    }

    public function test_an_exit_terminal_records_nothing(): void
    {
        $this->device->forceFill(['direction' => 'out'])->save();
        $this->scans("7\t2026-03-12 10:59:30\t0\t1\n99\t2026-03-12 10:59:40\t0\t1")->assertSeeText('OK: 2');

        $this->assertSame(0, Checkin::query()->count() + DeviceAlert::query()->count());
    }

    public function test_a_time_ahead_of_the_servers_clock_is_recorded_as_now(): void
    {
        $this->scans("7\t2026-03-12 13:00:00\t0\t1");

        $this->assertSame('2026-03-12 10:00:00', Checkin::query()->sole()->occurred_at->format('Y-m-d H:i:s'));
    }

    public function test_user_fingerprint_and_face_lines_are_kept_per_person(): void
    {
        $body = "USER PIN=7\tName=Amine H\tPri=0\tPasswd=\tCard=\tGrp=1\n"
            . "FP PIN=7\tFID=6\tSize=4\tValid=1\tTMP=QUJD\n"
            . "FP PIN=7\tFID=1\tSize=4\tValid=1\tTMP=REVG\n"
            . "FACE PIN=12\tFID=0\tSIZE=4\tVALID=1\tTMP=R0hJ\n"
            . "OPLOG 4\t0\t2026-03-12 10:00:00\t0\t0\t0\t0\n"
            . "FP PIN=bad pin\tFID=1\tTMP=X";
        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=OPERLOG', $body)->assertOk()->assertSeeText('OK: 6');

        $users = DeviceUser::query()->orderBy('pin')->get()->keyBy('pin');
        $this->assertSame(['12', '7'], $users->pluck('pin')->values()->all());
        $this->assertSame(['Amine H', 2, false], [$users['7']->name, $users['7']->fingerprints, $users['7']->has_face]);
        $this->assertSame([1, 6], array_keys($users['7']->templates));
        $this->assertSame('QUJD', $users['7']->templates[6]['template']);
        $this->assertSame([null, 0, true], [$users['12']->name, $users['12']->fingerprints, $users['12']->has_face]);

        // The same finger again replaces its template; the count stays.
        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=OPERLOG', "FP PIN=7\tFID=6\tSize=4\tValid=1\tTMP=WFla");
        $this->assertSame([2, 'WFla'], [$users['7']->fresh()->fingerprints, $users['7']->fresh()->templates[6]['template']]);
    }

    /** BIODATA lines of a newer terminal: No is the finger, Index the template within it, Type what it is. */
    private const BIODATA = "BIODATA Pin=7\tNo=0\tIndex=0\tValid=1\tDuress=0\tType=1\tMajorVer=10\tMinorVer=0\tFormat=0\tTmp=TGVmdA==\n"
        . "BIODATA Pin=7\tNo=1\tIndex=0\tValid=1\tDuress=1\tType=1\tMajorVer=10\tMinorVer=0\tFormat=0\tTmp=UmlnaHQ=\n"
        . "BIODATA Pin=7\tNo=0\tIndex=0\tValid=1\tDuress=0\tType=8\tMajorVer=5\tMinorVer=0\tFormat=0\tTmp=UGFsbQ==\n"
        . "BIODATA Pin=12\tNo=0\tIndex=0\tValid=1\tDuress=0\tType=9\tMajorVer=5\tMinorVer=8\tFormat=0\tTmp=RmFjZQ==\n";

    public function test_biodata_templates_are_kept_by_person_type_and_finger(): void
    {
        foreach (['OPERLOG', 'BIODATA'] as $table) {
            DeviceUser::query()->delete();
            $body = $table === 'BIODATA' ? str_replace('BIODATA ', '', self::BIODATA) : self::BIODATA;
            $this->terminal('POST', "/iclock/cdata?SN=CKJ1234567&table=$table", $body)->assertOk()->assertSeeText('OK: 4');

            $users = DeviceUser::query()->get()->keyBy('pin');
            $this->assertSame([2, false], [$users['7']->fingerprints, $users['7']->has_face], "$table: two fingers, and a palm is no face");
            $this->assertSame([0, 1], array_keys($users['7']->templates), $table);
            $this->assertSame(['TGVmdA==', 0], [$users['7']->templates[0]['template'], $users['7']->templates[0]['duress']], $table);
            $this->assertSame(['UmlnaHQ=', 1, 1], [$users['7']->templates[1]['template'], $users['7']->templates[1]['duress'], $users['7']->templates[1]['type']], $table);
            $this->assertSame(['8:0:0'], array_keys($users['7']->biodata), $table);
            $this->assertSame('UGFsbQ==', $users['7']->biodata['8:0:0']['template'], $table);
            $this->assertSame([0, true, ['9:0:0']], [$users['12']->fingerprints, $users['12']->has_face, array_keys($users['12']->biodata)], $table);
        }

        // A finger sent again replaces only its own template.
        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=OPERLOG', "BIODATA Pin=7\tNo=1\tIndex=0\tValid=1\tDuress=0\tType=1\tMajorVer=10\tMinorVer=0\tFormat=0\tTmp=TmV3");
        $kept = DeviceUser::query()->where('pin', '7')->sole();
        $this->assertSame([2, 'TGVmdA==', 'TmV3'], [$kept->fingerprints, $kept->templates[0]['template'], $kept->templates[1]['template']]);
    }

    public function test_a_biodata_fingerprint_is_copied_with_its_finger_number_and_type(): void
    {
        $this->gym->forceFill(['share_fingerprints' => true])->save();
        $back = Device::factory()->gym($this->gym)->create(['name' => 'Back door', 'serial_number' => 'CKJ7654321']);

        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=OPERLOG', self::BIODATA);

        $copies = DeviceCommand::query()->where('device_id', $back->id)->where('type', 'copy_fingerprint')->orderBy('id')->pluck('command')->all();
        $this->assertSame([
            "DATA UPDATE BIODATA Pin=7\tNo=0\tIndex=0\tValid=1\tDuress=0\tType=1\tMajorVer=10\tMinorVer=0\tFormat=0\tTmp=TGVmdA==",
            "DATA UPDATE BIODATA Pin=7\tNo=1\tIndex=0\tValid=1\tDuress=1\tType=1\tMajorVer=10\tMinorVer=0\tFormat=0\tTmp=UmlnaHQ=",
        ], $copies, 'fingerprints only, each under its own finger');

        // The back door takes the copies; it holds the two fingers, and reporting them back queues nothing.
        $sent = [];
        while (($next = $this->terminal('GET', '/iclock/getrequest?SN=CKJ7654321')->getContent()) !== 'OK') {
            $sent[] = 'ID=' . explode(':', $next, 3)[1] . '&Return=0&CMD=DATA';
        }
        $this->terminal('POST', '/iclock/devicecmd?SN=CKJ7654321', implode("\n", $sent));
        $held = DeviceUser::query()->where('device_id', $back->id)->where('pin', '7')->sole();
        $this->assertSame([2, 'TGVmdA==', 'UmlnaHQ='], [$held->fingerprints, $held->templates[0]['template'], $held->templates[1]['template']]);

        $count = DeviceCommand::query()->count();
        $this->terminal('POST', '/iclock/cdata?SN=CKJ7654321&table=OPERLOG', self::BIODATA);
        $this->assertSame($count, DeviceCommand::query()->count());
    }

    public function test_commands_are_fetched_oldest_first_and_their_answers_recorded(): void
    {
        $add = DeviceCommand::query()->create(['gym_id' => $this->gym->id, 'device_id' => $this->device->id, 'type' => 'add_user', 'pin' => '7',
            'command' => "DATA UPDATE USERINFO PIN=7\tName=Amine Haddad", 'status' => 'pending']);
        $enroll = DeviceCommand::query()->create(['gym_id' => $this->gym->id, 'device_id' => $this->device->id, 'type' => 'enroll_fingerprint', 'pin' => '7',
            'command' => "ENROLL_FP PIN=7\tFID=0\tRETRY=3\tOVERWRITE=0", 'status' => 'pending']);

        $this->assertSame("C:{$add->id}:DATA UPDATE USERINFO PIN=7\tName=Amine Haddad", $this->terminal('GET', '/iclock/getrequest?SN=CKJ1234567')->getContent());
        $this->assertSame("C:{$enroll->id}:ENROLL_FP PIN=7\tFID=0\tRETRY=3\tOVERWRITE=0", $this->terminal('GET', '/iclock/getrequest?SN=CKJ1234567')->getContent());
        $this->assertSame('OK', $this->terminal('GET', '/iclock/getrequest?SN=CKJ1234567')->getContent());
        $this->assertSame(['sent', 'sent'], [$add->fresh()->status, $enroll->fresh()->status]);

        $this->terminal('POST', '/iclock/devicecmd?SN=CKJ1234567', "ID={$add->id}&Return=0&CMD=DATA\nID={$enroll->id}&Return=-1003&CMD=ENROLL_FP\n")
            ->assertOk()->assertSeeText('OK');

        $this->assertSame(['succeeded', 0], [$add->fresh()->status, $add->fresh()->return_code]);
        $this->assertSame(['failed', -1003], [$enroll->fresh()->status, $enroll->fresh()->return_code]);
        $this->assertSame('Amine Haddad', DeviceUser::query()->where('pin', '7')->sole()->name, 'the added person is on the terminal now');

        // An answer repeated, or naming another terminal's command, changes nothing.
        $other = Device::factory()->gym($this->gym)->create();
        $theirs = DeviceCommand::query()->create(['gym_id' => $this->gym->id, 'device_id' => $other->id, 'type' => 'info', 'command' => 'INFO', 'status' => 'sent']);
        $this->terminal('POST', '/iclock/devicecmd?SN=CKJ1234567', "ID={$add->id}&Return=-1&CMD=DATA\nID={$theirs->id}&Return=0&CMD=INFO");
        $this->assertSame('succeeded', $add->fresh()->status);
        $this->assertSame('sent', $theirs->fresh()->status);
    }

    public function test_a_command_the_terminal_never_answers_fails_without_a_code(): void
    {
        $enroll = DeviceCommand::query()->create(['gym_id' => $this->gym->id, 'device_id' => $this->device->id, 'type' => 'enroll_fingerprint', 'pin' => '7',
            'command' => "ENROLL_FP PIN=7\tFID=0\tRETRY=3\tOVERWRITE=0", 'status' => 'pending']);
        $this->terminal('GET', '/iclock/getrequest?SN=CKJ1234567');

        Carbon::setTestNow('2026-03-12 10:09:59');
        $this->send('GET', "/devices/{$this->device->id}")->assertJsonPath('data.commands.0.status', 'sent');

        Carbon::setTestNow('2026-03-12 10:10:01');
        $this->send('GET', "/members/{$this->member->id}/device")->assertJsonPath('data.devices.0.commands.0.status', 'failed')
            ->assertJsonPath('data.devices.0.commands.0.return_code', null);

        // A late answer changes nothing any more.
        $this->terminal('POST', '/iclock/devicecmd?SN=CKJ1234567', "ID={$enroll->id}&Return=0&CMD=ENROLL_FP");
        $this->assertSame(['failed', null], [$enroll->fresh()->status, $enroll->fresh()->return_code]);
    }

    public function test_the_terminal_describes_itself_in_its_polls_and_its_info_answer(): void
    {
        $info = DeviceCommand::query()->create(['gym_id' => $this->gym->id, 'device_id' => $this->device->id, 'type' => 'info', 'command' => 'INFO', 'status' => 'pending']);
        $this->assertSame("C:{$info->id}:INFO", $this->terminal('GET', '/iclock/getrequest?SN=CKJ1234567&INFO=Ver%208.0.4,3,5,120,192.168.1.50,10,7,12,0,111')->getContent());
        $this->assertSame(['Ver 8.0.4', 3, 5, '10'], [$this->device->fresh()->firmware, $this->device->fresh()->reported_users,
            $this->device->fresh()->reported_fingerprints, $this->device->fresh()->fp_version]);

        $this->terminal('POST', '/iclock/devicecmd?SN=CKJ1234567', "ID={$info->id}&Return=0&CMD=INFO\n~DeviceName=K40\nMAC=00:17:61:00:00:01\nFWVersion=Ver 8.0.5\n~ZKFPVersion=10\n~MaxFingerCount=30\nUserCount=4");

        $device = $this->device->fresh();
        $this->assertSame(['K40', 'Ver 8.0.5', 3000, 4], [$device->model, $device->firmware, $device->fingerprint_capacity, $device->reported_users]);
    }

    public function test_with_sharing_on_a_new_fingerprint_is_copied_to_the_gyms_other_terminals(): void
    {
        $this->gym->forceFill(['share_fingerprints' => true])->save();
        $back = Device::factory()->gym($this->gym)->create(['name' => 'Back door', 'serial_number' => 'CKJ7654321']);
        $elsewhere = Device::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create();

        $upload = "USER PIN=7\tName=Amine\nFP PIN=7\tFID=6\tSize=4\tValid=1\tTMP=QUJD";
        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=OPERLOG', $upload);

        $queued = DeviceCommand::query()->where('device_id', $back->id)->orderBy('id')->get();
        $this->assertSame(['add_user', 'copy_fingerprint'], $queued->pluck('type')->all());
        $this->assertSame("DATA UPDATE FINGERTMP PIN=7\tFID=6\tSize=4\tValid=1\tTMP=QUJD", $queued[1]->command);
        $this->assertSame(0, DeviceCommand::query()->where('device_id', $elsewhere->id)->count());

        // The same upload again, and the back door reporting the copy it got, queue nothing more.
        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=OPERLOG', $upload);
        $this->terminal('POST', '/iclock/cdata?SN=CKJ7654321&table=OPERLOG', $upload);
        $this->assertSame(2, DeviceCommand::query()->count());
    }

    public function test_with_sharing_off_nothing_is_copied(): void
    {
        Device::factory()->gym($this->gym)->create();
        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=OPERLOG', "FP PIN=7\tFID=6\tSize=4\tValid=1\tTMP=QUJD");

        $this->assertSame(0, DeviceCommand::query()->count());
    }

    public function test_paths_outside_the_protocol_are_not_found(): void
    {
        $this->terminal('GET', '/iclock')->assertNotFound();
        $this->terminal('GET', '/iclock/../api/health')->assertNotFound();
    }
}

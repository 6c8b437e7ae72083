<?php

namespace Tests\Feature\Devices;

use App\Http\Middleware\LimitTerminalBody;
use App\Models\Checkin;
use App\Models\Device;
use App\Models\DeviceAlert;
use App\Models\DeviceCommand;
use App\Models\DeviceUser;
use App\Models\Member;
use App\Models\Membership;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * Who may speak for a terminal: on a gym PC only the PC's relay and the
 * local network (never the tunnel); on the hosted service anyone, with an
 * alert when a terminal's address changes. And how large an upload may be.
 */
class TerminalAccessTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private Device $device;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-12 10:00:00');
        $this->device = Device::factory()->gym($this->gym)->create(['serial_number' => 'CKJ1234567']);
        $member = Member::factory()->gym($this->gym)->create(['device_pin' => '7']);
        Membership::factory()->member($member)->days('2026-03-01', '2026-04-30')->create();
    }

    /** @param array<string, string> $server */
    private function terminal(string $method, string $uri, array $server, string $body = ''): TestResponse
    {
        return $this->call($method, $uri, [], [], [], $server + ['CONTENT_TYPE' => 'text/plain', 'REMOTE_ADDR' => '192.168.1.50'], $body);
    }

    /** The gateway's secret for this start, which makes its forwarded address believed. */
    private const GATEWAY_SECRET = '3f9a0c2e7b4d1a6e8c5f2b9d0a7e4c1b3f9a0c2e7b4d1a6e8c5f2b9d0a7e4c1b';

    /** What the gym PC's gateway sends on: the peer is loopback, its secret, the client in X-Forwarded-For. */
    private static function viaGateway(string $client, bool $tunnel = false): array
    {
        return ['REMOTE_ADDR' => '127.0.0.1', 'HTTP_X_TARVO_GATEWAY' => self::GATEWAY_SECRET, 'HTTP_X_FORWARDED_FOR' => $client, 'HTTP_X_FORWARDED_PROTO' => $tunnel ? 'https' : 'http',
            'HTTP_X_FORWARDED_PORT' => $tunnel ? '443' : '47620'] + ($tunnel ? ['HTTP_CF_CONNECTING_IP' => $client] : []);
    }

    public static function gymPcClients(): array
    {
        return [
            'the relay on this PC' => [self::viaGateway('127.0.0.1'), true],
            'a terminal on the LAN' => [self::viaGateway('192.168.1.50'), true],
            'a 10/8 address' => [self::viaGateway('10.20.30.40'), true],
            'a 172.16/12 address' => [self::viaGateway('172.31.255.1'), true],
            'link-local IPv4' => [self::viaGateway('169.254.10.1'), true],
            'IPv6 unique local' => [self::viaGateway('fd12:3456::7'), true],
            'IPv6 link-local' => [self::viaGateway('fe80::1'), true],
            'IPv6 loopback' => [['REMOTE_ADDR' => '::1'], true],
            'through the tunnel' => [self::viaGateway('203.0.113.9', tunnel: true), false],
            'through the tunnel, claiming a private address' => [self::viaGateway('192.168.1.50', tunnel: true), false],
            'a public address without the tunnel' => [self::viaGateway('203.0.113.9'), false],
            'just outside 172.16/12' => [self::viaGateway('172.32.0.1'), false],
            'a public IPv6 address' => [self::viaGateway('2001:db8::1'), false],
        ];
    }

    /** @dataProvider gymPcClients */
    public function test_on_a_gym_pc_only_local_requests_speak_for_a_terminal(array $server, bool $served): void
    {
        config(['tarvo.server' => 'gym-pc', 'tarvo.gateway_secret' => self::GATEWAY_SECRET]);
        $command = DeviceCommand::query()->create(['gym_id' => $this->gym->id, 'device_id' => $this->device->id, 'type' => 'add_user', 'pin' => '7',
            'command' => "DATA UPDATE USERINFO PIN=7\tName=Amine Haddad", 'status' => 'pending']);

        $poll = $this->terminal('GET', '/iclock/getrequest?SN=CKJ1234567', $server);
        $scan = $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=ATTLOG', $server, "7\t2026-03-12 10:59:00\t0\t1");
        $user = $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=OPERLOG', $server, "USER PIN=9\tName=Someone");
        $handshake = $this->terminal('GET', '/iclock/cdata?SN=CKJ1234567&options=all', $server);

        if ($served) {
            $this->assertSame("C:{$command->id}:DATA UPDATE USERINFO PIN=7\tName=Amine Haddad", $poll->getContent());
            $this->assertSame(['OK: 1', 'OK: 1'], [$scan->getContent(), $user->getContent()]);
            $this->assertSame([1, 1, 'sent'], [Checkin::query()->count(), DeviceUser::query()->count(), $command->fresh()->status]);

            return;
        }
        foreach ([$poll, $scan, $user, $handshake] as $answer) {
            $answer->assertNotFound();
            $this->assertSame('Not found', $answer->getContent());
        }
        $this->assertSame('pending', $command->fresh()->status, 'the real terminal still gets its command');
        $this->assertSame(0, Checkin::query()->count() + DeviceUser::query()->count());
        $this->assertNull($this->device->fresh()->last_seen_at);
    }

    public function test_hosted_a_known_terminal_speaking_from_a_new_address_raises_an_alert(): void
    {
        config(['tarvo.server' => 'hosted']);
        $from = fn (string $ip) => $this->terminal('GET', '/iclock/getrequest?SN=CKJ1234567', ['REMOTE_ADDR' => $ip])->assertOk();

        // The first address is learnt, the same one again is no news; the tunnel header means nothing here.
        $from('198.51.100.4');
        $this->terminal('GET', '/iclock/getrequest?SN=CKJ1234567', ['REMOTE_ADDR' => '198.51.100.4', 'HTTP_CF_CONNECTING_IP' => '1.2.3.4'])->assertOk();
        $this->assertSame(0, DeviceAlert::query()->count());
        $this->assertSame('198.51.100.4', $this->device->fresh()->last_ip);

        Carbon::setTestNow('2026-03-12 10:05:00');
        $from('203.0.113.9');
        $alert = DeviceAlert::query()->sole();
        $this->assertSame(
            [$this->device->id, 'denied', '', null, '2026-03-12 10:05:00'],
            [$alert->device_id, $alert->result, $alert->pin, $alert->gym_member_id, $alert->scanned_at->format('Y-m-d H:i:s')]
        );
        $this->assertSame(__('devices.new_address', ['address' => '203.0.113.9', 'before' => '198.51.100.4']), $alert->message);
        $this->assertSame('203.0.113.9', $this->device->fresh()->last_ip);

        // It is shown with the day's device alerts; an unknown serial raises nothing.
        $this->send('GET', '/attendance?date=2026-03-12')->assertOk()->assertJsonPath('data.device_alerts.0.message', $alert->message);
        $this->terminal('GET', '/iclock/getrequest?SN=NOBODY99', ['REMOTE_ADDR' => '192.0.2.1']);
        $from('203.0.113.9');
        $this->assertSame(1, DeviceAlert::query()->count());
    }

    public static function bodies(): array
    {
        $line = "7\t2026-03-12 10:59:00\t0\t1\n";
        $exact = str_repeat('x', LimitTerminalBody::MAX_BYTES - strlen($line) - 1) . "\n" . $line;

        return [
            'the largest upload, with its length' => [$exact, true, true],
            'one byte more, with its length' => [$exact . 'x', true, false],
            'one byte more, without a length' => [$exact . 'x', false, false],
            'a length far too large' => [$line, '16777217', false],
            'a length that is no number' => [$line, '12abc', false],
        ];
    }

    /** @dataProvider bodies */
    public function test_an_upload_larger_than_a_terminal_sends_is_refused_unread(string $body, bool|string $length, bool $taken): void
    {
        $server = $length === false ? [] : ['CONTENT_LENGTH' => $length === true ? (string) strlen($body) : $length];
        $answer = $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=ATTLOG', $server, $body);

        if ($taken) {
            $answer->assertOk();
            $this->assertSame(1, Checkin::query()->count());

            return;
        }
        $this->assertSame(413, $answer->getStatusCode());
        $this->assertStringStartsWith('text/plain', $answer->headers->get('Content-Type'));
        $this->assertSame(0, Checkin::query()->count() + DeviceAlert::query()->count());
    }

    public function test_a_large_upload_records_each_scan_once(): void
    {
        // A backlog: the same scans repeated within the upload, an unknown id, and lines already delivered.
        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=ATTLOG', [], "7\t2026-03-12 08:00:00\t0\t1");
        $lines = [];
        for ($i = 0; $i < 600; $i++) {
            $lines[] = "7\t2026-03-12 08:00:00\t0\t1";
            $lines[] = sprintf("99\t2026-03-11 %02d:%02d:00\t0\t1", intdiv($i, 60) + 8, $i % 60);
        }
        $lines[] = "7\t2026-03-12 10:30:00\t0\t1";
        $this->terminal('POST', '/iclock/cdata?SN=CKJ1234567&table=ATTLOG', [], implode("\n", $lines))->assertOk()->assertSeeText('OK: 1201');

        $this->assertSame(1, Checkin::query()->count(), 'the morning visit once; the later scan is a re-entry');
        $this->assertSame(600, DeviceAlert::query()->where('result', 'unknown_user')->where('pin', '99')->count());
        $this->assertSame(602, DB::table('device_scans')->count());
    }
}

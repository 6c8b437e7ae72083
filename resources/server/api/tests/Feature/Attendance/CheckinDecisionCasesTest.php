<?php

namespace Tests\Feature\Attendance;

use App\Models\Checkin;
use App\Models\Group;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Section;
use App\Services\Checkin\MemberPass;
use App\Support\Blanks;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Feature\Members\Cases;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/**
 * The shared door decisions (tests/cases/checkin-decisions.json), which the
 * desk's engine runs too on the check-in list stored beside them
 * (checkin-decisions.roster.json, written again with UPDATE_CASES=1): the
 * server must export that same list for the fixture, then answer each
 * request as the desk decides it.
 */
class CheckinDecisionCasesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const ROSTER = 'checkin-decisions.roster.json';

    private array $doc;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->doc = Cases::read('checkin-decisions.json');
    }

    public function test_the_fixtures_check_in_list_is_the_one_the_desk_decides_on(): void
    {
        $this->load();
        Carbon::setTestNow($this->doc['roster_at']);
        $response = $this->getJson("/api/v1/gyms/{$this->gym->id}/attendance/offline-roster", $this->bearer())->assertOk();
        $roster = json_decode($response->streamedContent(), true, 512, JSON_THROW_ON_ERROR)['data'];
        // The gym's number is the test database's; the desk does not read it.
        $roster['gym']['id'] = 1;

        $file = dirname(__DIR__, 6) . '/tests/cases/' . self::ROSTER;
        if (getenv('UPDATE_CASES') === '1') {
            file_put_contents($file, json_encode($roster, JSON_PRETTY_PRINT | JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE) . "\n");
        }
        $this->assertSame(Cases::read(self::ROSTER), $roster);
    }

    public function test_every_request_is_answered_as_the_desk_decides_it(): void
    {
        foreach ($this->doc['cases'] as $case) {
            DB::beginTransaction();
            try {
                $this->load();
                foreach (array_merge($this->doc['visits'], $case['visits'] ?? []) as $visit) {
                    [$body, $headers] = self::sent(['gym_member_id' => $visit['gym_member_id']], $visit);
                    $this->send('POST', '/attendance/manual', $body, $headers)->assertOk()
                        ->assertJsonPath('data.membership.id', $visit['membership_id']);
                }
                $this->decide($case);
            } finally {
                DB::rollBack();
            }
        }
    }

    public function test_the_blanks_dropped_around_a_code_are_the_desks(): void
    {
        foreach ($this->doc['blanks'] as $blank) {
            $name = sprintf('U+%04X', mb_ord($blank));
            $this->assertSame('KP1:C:X', Blanks::trim($blank . $blank . 'KP1:C:X' . $blank), "$name is trimmed");
            $this->assertSame('1' . $blank . '2', Blanks::trim('1' . $blank . '2'), "$name inside stays");
            $this->assertSame('5001', Blanks::strip($blank . '50' . $blank . '01' . $blank), "$name is left out of a card number");
        }
        foreach ($this->doc['not_blanks'] as $kept) {
            $this->assertSame($kept . '1001' . $kept, Blanks::trim($kept . '1001' . $kept), sprintf('U+%04X is kept', mb_ord($kept)));
            $this->assertSame($kept . '1', Blanks::strip($kept . '1'), sprintf('U+%04X is kept', mb_ord($kept)));
        }
    }

    private function decide(array $case): void
    {
        $at = Carbon::parse($case['at'] ?? $this->doc['now']);
        $request = $case['request'];
        [$path, $body] = match ($request['kind']) {
            'manual' => ['/attendance/manual', ['gym_member_id' => $request['member_id']]],
            'face' => ['/attendance/face', ['gym_member_id' => $request['member_id'], 'score' => 0.9]],
            'scan' => ['/attendance/scan', ['payload' => $request['payload']]],
            'code' => ['/attendance/code', ['code' => $request['payload']]],
            'badge' => ['/attendance/badge', array_filter(['badge' => $request['payload'], 'section_id' => $request['section_id'] ?? null,
                'door' => $request['door'] ?? null], static fn ($v) => $v !== null)],
            'pass' => ['/attendance/scan', ['payload' => $this->pass($request, $at)]],
        };
        [$body, $headers] = self::sent($body, ['at' => $at->toIso8601ZuluString()] + $case);
        $before = Checkin::query()->count();
        $answer = $this->send('POST', $path, $body, $headers + ['Accept-Language' => 'en']);
        $expect = $case['expect'];
        $name = $case['name'];
        $data = $answer->json('data');
        // Only a counted grant is recorded: no refusal, passage or re-entry.
        $counted = $data['status'] === 'granted' && ! $data['passage'] && $data['reentry'] === null;
        $this->assertSame($before + ($counted ? 1 : 0), Checkin::query()->count(), "$name: visits recorded");
        if ($counted) {
            $this->assertSame($at->format('Y-m-d H:i:s'), Checkin::query()->findOrFail($data['checkin']['id'])->occurred_at->format('Y-m-d H:i:s'), "$name: the visit answered");
        }

        $this->assertSame($expect['status'] === 'denied' ? 422 : 200, $answer->getStatusCode(), "$name: " . $answer->getContent());
        $this->assertSame([$expect['status'], $expect['reason']], [$data['status'], $data['reason']], "$name: status and reason");
        $this->assertSame($expect['membership_id'], $data['membership']['id'] ?? null, "$name: membership");
        $this->assertSame($expect['sessions_remaining'], $data['membership']['sessions_remaining'] ?? null, "$name: sessions left");
        if (array_key_exists('warnings', $expect)) {
            $this->assertSame($expect['warnings'], $data['warnings'], "$name: warnings");
        }
        if (array_key_exists('passage', $expect)) {
            $this->assertSame($expect['passage'], $data['passage'], "$name: passage");
        }
        if (array_key_exists('reentry', $expect)) {
            $this->assertSame($expect['reentry'], $data['reentry'] !== null, "$name: re-entry");
        }
        if ($expect['status'] === 'denied') {
            $this->assertSame('checkin_denied', $answer->json('code'), "$name: code");
            $this->assertSame($data['message'], $answer->json('message'), "$name: message");
        }
    }

    /**
     * Sets the clock to when a visit reaches the server: at its instant, or
     * for a desk's replay at its `sent_at`, with the instant in the body.
     *
     * @return array{0: array<string, mixed>, 1: array<string, string>}
     */
    private static function sent(array $body, array $visit): array
    {
        if (! isset($visit['sent_at'])) {
            Carbon::setTestNow($visit['at']);

            return [$body, []];
        }
        Carbon::setTestNow($visit['sent_at']);

        return [$body + ['at' => $visit['at']], ['X-Desk-Replay' => '1']];
    }

    /** A member pass for the instant's step moved by the case's offset. */
    private function pass(array $request, Carbon $at): string
    {
        $member = collect($this->doc['fixture']['members'])->firstWhere('id', $request['member_id']);
        $step = MemberPass::step($at->getTimestamp(), $this->doc['fixture']['gym']['qr_period']) + $request['step_offset'];

        return MemberPass::text($request['secret'] ?? $member['pass_secret'], $member['id'], $step);
    }

    /** The fixture's gym, sections, groups, members, memberships and earlier visits. */
    private function load(): void
    {
        $fixture = $this->doc['fixture'];
        Carbon::setTestNow($this->doc['roster_at']);
        $this->gym->forceFill(['timezone' => $this->doc['timezone']] + $fixture['gym'])->save();
        foreach ($fixture['sections'] as $section) {
            (new Section())->forceFill($section + ['gym_id' => $this->gym->id])->save();
        }
        foreach ($fixture['groups'] as $group) {
            (new Group())->forceFill($group + ['gym_id' => $this->gym->id])->save();
        }
        foreach ($fixture['members'] as $m) {
            (new Member())->forceFill($m + ['gym_id' => $this->gym->id, 'joined_at' => Carbon::now()])->save();
        }
        foreach ($fixture['memberships'] as $ms) {
            (new Membership())->forceFill($ms + ['gym_id' => $this->gym->id, 'status' => Membership::ACTIVE, 'payment_status' => 'paid',
                'payment_method' => 'cash', 'price' => 3000, 'amount_paid' => 3000])->save();
        }
        foreach ($fixture['prior_checkins'] as $c) {
            Checkin::query()->create(['id' => $c['id'], 'gym_id' => $this->gym->id, 'gym_member_id' => $c['gym_member_id'],
                'membership_id' => $c['membership_id'], 'method' => $c['method'], 'occurred_at' => Carbon::parse($c['at'])]);
        }
        // What recording those visits keeps on their member.
        foreach (collect($fixture['prior_checkins'])->groupBy('gym_member_id') as $memberId => $visits) {
            Member::query()->whereKey($memberId)->firstOrFail()->forceFill([
                'last_checkin_at' => Carbon::parse($visits->max('at')), 'checkins_count' => $visits->count(),
            ])->save();
        }
    }
}

<?php

namespace Tests\Feature\Attendance;

use App\Services\Checkin\CheckinDecider;
use App\Services\Checkin\MemberPass;
use Illuminate\Support\Carbon;
use PHPUnit\Framework\TestCase;

/** The door's rules on texts and numbers, where the shared cases do not reach. */
class CheckinDeciderTest extends TestCase
{
    /** @return array<string, array{string, string, bool}> */
    public static function badges(): array
    {
        return [
            'equal texts' => ['5001', '5001', true],
            'a full read and the 24 bits a panel keeps' => ['123', '16777339', true],
            'the other way round' => ['16777339', '123', true],
            'a leading zero is another text, and no number is above 24 bits' => ['0123', '123', false],
            'both above 24 bits' => ['16777339', '33554555', false],
            'low bits differ' => ['124', '16777339', false],
            '20 digits, beyond PHP integers' => ['18446744073709551739', '123', true],
            '20 nines' => ['99999999999999999999', '1048575', true],
            '20 digits whose low bits differ' => ['12345678901234567890', '2034387', false],
            '21 digits' => ['184467440737095517390', '123', false],
            'not digits' => ['12a', '12', false],
            'the largest 24-bit number and the next one' => ['16777215', '16777216', false],
            'zero and 2^24' => ['0', '16777216', true],
        ];
    }

    /** @dataProvider badges */
    public function test_card_numbers_match_by_text_or_by_their_low_24_bits(string $a, string $b, bool $match): void
    {
        $this->assertSame($match, CheckinDecider::badgeNumbersMatch($a, $b));
    }

    public function test_a_card_read_in_full_names_a_member_only_when_one_alone_matches(): void
    {
        $members = [['id' => 'a', 'badge_number' => null], ['id' => 'b', 'badge_number' => '123'], ['id' => 'c', 'badge_number' => '16777339']];

        $this->assertSame('c', CheckinDecider::findMemberByBadge($members, '16777339')['id'], 'equal text first');
        $this->assertSame('b', CheckinDecider::findMemberByBadge($members, '33554555')['id'], 'by the low bits');
        $members[] = ['id' => 'd', 'badge_number' => '0123'];
        $this->assertNull(CheckinDecider::findMemberByBadge($members, '33554555'), 'two match by the low bits');
        $this->assertNull(CheckinDecider::findMemberByBadge($members, '999'));
    }

    /** @return array<string, array{string, ?array}> */
    public static function payloads(): array
    {
        $id = '11111111-0000-4000-8000-00000000000A';

        return [
            'a pass in upper case' => ["  kp1:m:$id.12345.ABCDEF0123456789ABCD \n", ['member_id' => strtolower($id), 'step' => 12345, 'signature' => 'abcdef0123456789abcd']],
            'a pass with a short signature' => ["KP1:M:$id.12345.abcdef0123456789abc", null],
            'a card code with its prefix' => ['KP1:C:abc123', ['card_code' => 'ABC123']],
            'a prefixed code too short' => ['KP1:C:ABC12', null],
            'a bare code of 12' => ['cardm0000001', ['card_code' => 'CARDM0000001']],
            'a bare code of 11' => ['CARDM000000', null],
            'a bare code of 13' => ['CARDM00000001', null],
            'anything else' => ['hello', null],
        ];
    }

    /** @dataProvider payloads */
    public function test_scanned_texts_decode_as_passes_or_card_codes(string $text, ?array $decoded): void
    {
        $this->assertSame($decoded, CheckinDecider::decode($text));
    }

    public function test_a_pass_is_signed_with_the_members_secret_for_its_step(): void
    {
        $id = '11111111-0000-4000-8000-000000000001';
        $signature = substr(hash_hmac('sha256', "M:$id:42", 'secret'), 0, 20);

        $this->assertSame("KP1:M:$id.42.$signature", MemberPass::text('secret', $id, 42));
        $this->assertTrue(MemberPass::verify('secret', $id, 42, strtoupper($signature)));
        $this->assertFalse(MemberPass::verify('secret', $id, 43, $signature));
        $this->assertFalse(MemberPass::verify(null, $id, 42, $signature), 'no secret, no pass');
        $this->assertMatchesRegularExpression('/^[0-9a-f]{32}$/D', MemberPass::newSecret());
    }

    public function test_a_saturday_starts_its_week_and_a_friday_is_six_days_in(): void
    {
        $this->assertSame('2026-03-14', CheckinDecider::weekStartOf('2026-03-14'));
        $this->assertSame('2026-03-14', CheckinDecider::weekStartOf('2026-03-20'));
        $this->assertSame(
            ['date' => '2026-03-14', 'minutes' => 30, 'weekday' => 6],
            CheckinDecider::localTime(Carbon::parse('2026-03-13T23:30:00Z'), CheckinDecider::zone('Africa/Algiers'))
        );
        $this->assertSame('Africa/Algiers', CheckinDecider::zone('Mars/Olympus')->getName());
    }

    public function test_a_time_slot_admits_early_entry_and_its_end_minute_only(): void
    {
        $list = ['gym' => ['timezone' => 'UTC', 'early_entry_minutes' => 15, 'sections' => []], 'week_start' => '2026-03-07', 'members' => []];
        $member = ['id' => 'm', 'status' => 'active', 'memberships' => [[
            'id' => 'ms', 'start_date' => '2026-03-01', 'end_date' => '2026-03-31', 'sessions_total' => null, 'sessions_remaining' => null,
            'allowed_days' => null, 'time_slots' => [['start' => '18:00', 'end' => '20:00']], 'weekly_limit' => null, 'visits_this_week' => 0,
            'group_schedule' => null, 'section_ids' => null, 'last_visit_at' => null,
        ]], 'latest_membership' => null];
        foreach (['17:44' => 'denied', '17:45' => 'granted', '20:00' => 'granted', '20:01' => 'denied'] as $time => $status) {
            $decision = CheckinDecider::decideForMember($list, [], $member, Carbon::parse("2026-03-12T$time:00Z"), 'manual', null);
            $this->assertSame($status, $decision['result']['status'], $time);
        }
    }
}

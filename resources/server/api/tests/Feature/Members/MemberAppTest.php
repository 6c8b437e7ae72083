<?php

namespace Tests\Feature\Members;

use App\Models\Member;
use App\Models\Membership;
use App\Services\Checkin\MemberPass;
use App\Services\Members\MemberApp;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** A member's new card, app codes and app link, through the desk's routes and the service the app uses. */
class MemberAppTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->withHeader('Accept-Language', 'en');
        Carbon::setTestNow('2026-03-15 11:00:00');
    }

    private function member(bool $withApp): Member
    {
        $member = Member::factory()->gym($this->gym)->create(['pass_secret' => MemberPass::newSecret()]);
        if ($withApp) {
            $member->forceFill(['user_id' => Accounts::user()->id])->save();
        }
        Membership::factory()->member($member)->create();

        return $member;
    }

    private function scan(string $payload): \Illuminate\Testing\TestResponse
    {
        return $this->send('POST', '/attendance/scan', ['payload' => $payload]);
    }

    public function test_a_new_card_stops_the_old_card_and_the_old_pass(): void
    {
        $member = $this->member(false);
        $oldCode = $member->card_code;
        $oldPass = MemberPass::text($member->pass_secret, $member->id, MemberPass::step(Carbon::now()->getTimestamp(), 30));

        $answer = $this->send('POST', "/members/{$member->id}/card/regenerate")->assertOk()->json('data');

        $member->refresh();
        $this->assertSame($member->card_code, $answer['card_code']);
        $this->assertTrue(Member::isCardCode($member->card_code));
        $this->assertNotSame($oldCode, $member->card_code);
        $this->scan($oldCode)->assertStatus(422)->assertJsonPath('data.reason', 'member_not_found');
        $this->scan($oldPass)->assertStatus(422)->assertJsonPath('data.reason', 'invalid_code');
        $this->scan($member->card_code)->assertOk()->assertJsonPath('data.member.id', $member->id);
    }

    public function test_codes_have_their_format_are_hashed_and_each_voids_the_previous(): void
    {
        $app = app(MemberApp::class);
        $withApp = $this->member(true);
        $userId = (int) $withApp->user_id;

        $first = $this->send('POST', "/members/{$withApp->id}/reset-code")->assertOk()->assertHeader('Cache-Control', 'no-store, private')->json('data');
        $this->assertMatchesRegularExpression('/^\d{6}$/D', $first['code']);
        $this->assertSame(15, $first['expires_in_minutes']);
        $stored = DB::table('users')->where('id', $userId)->first();
        $this->assertNotContains($first['code'], (array) $stored);
        $this->assertMatchesRegularExpression('/^[0-9a-f]{64}$/D', $stored->reset_code_hash);
        $this->assertSame('2026-03-15 11:15:00', (string) $stored->reset_code_expires_at);

        $second = $this->send('POST', "/members/{$withApp->id}/reset-code")->assertOk()->json('data.code');
        if ($second !== $first['code']) {
            $this->assertFalse($app->redeemResetCode($userId, $first['code']), 'voided by the next one');
        }
        $this->assertTrue($app->redeemResetCode($userId, $second));
        $this->assertFalse($app->redeemResetCode($userId, $second), 'used once');

        $without = $this->member(false);
        $link = $this->send('POST', "/members/{$without->id}/link-code")->assertOk()->json('data');
        $this->assertMatchesRegularExpression('/^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{8}$/D', $link['code']);
        $this->assertSame(48, $link['expires_in_hours']);
        $row = DB::table('gym_members')->where('id', $without->id)->first();
        $this->assertNotContains($link['code'], (array) $row);
        $this->assertMatchesRegularExpression('/^[0-9a-f]{64}$/D', $row->link_code_hash);
        $this->assertSame('2026-03-17T11:00:00Z', $this->send('GET', "/members/{$without->id}")->json('data.member.link_code_expires_at'));

        $next = $this->send('POST', "/members/{$without->id}/link-code")->assertOk()->json('data.code');
        $newUser = Accounts::user();
        $this->assertNull($app->redeemLinkCode($link['code'], $newUser->id), 'voided by the next one');
        // Typed as the desk shows it: "ABCD-EFGH", in any case.
        $linked = $app->redeemLinkCode(strtolower(substr($next, 0, 4) . '-' . substr($next, 4)), $newUser->id);
        $this->assertSame($without->id, $linked?->id);
        $this->assertSame($newUser->id, $linked->user_id);
        $this->assertNull($app->redeemLinkCode($next, Accounts::user()->id), 'used once');
        $this->assertNull($this->send('GET', "/members/{$without->id}")->json('data.member.link_code_expires_at'));

        // A code in clear is not kept as the stored answer of an Idempotency-Key: a repeat gives a new code.
        $this->send('POST', "/members/{$withApp->id}/reset-code", [], ['Idempotency-Key' => 'reset-1'])->assertOk();
        $this->assertSame(0, DB::table('idempotency_keys')->count());
    }

    public function test_codes_expire_and_wrong_tries_void_a_reset_code(): void
    {
        $app = app(MemberApp::class);
        $member = $this->member(true);
        $userId = (int) $member->user_id;

        $code = $this->send('POST', "/members/{$member->id}/reset-code")->json('data.code');
        Carbon::setTestNow('2026-03-15 11:15:00');
        $this->assertFalse($app->redeemResetCode($userId, $code), 'expired after 15 minutes');

        $code = $this->send('POST', "/members/{$member->id}/reset-code")->json('data.code');
        $wrong = str_pad((string) (((int) $code + 1) % 1000000), 6, '0', STR_PAD_LEFT);
        for ($i = 0; $i < MemberApp::MAX_RESET_ATTEMPTS; $i++) {
            $this->assertFalse($app->redeemResetCode($userId, $wrong));
        }
        $this->assertFalse($app->redeemResetCode($userId, $code), 'void after too many wrong tries');

        $other = $this->member(false);
        $link = $this->send('POST', "/members/{$other->id}/link-code")->json('data.code');
        Carbon::setTestNow('2026-03-17 11:15:00');
        $this->assertNull($this->send('GET', "/members/{$other->id}")->json('data.member.link_code_expires_at'));
        $this->assertNull($app->redeemLinkCode($link, Accounts::user()->id), 'expired after 48 hours');
    }

    public function test_five_codes_per_member_per_hour(): void
    {
        $member = $this->member(true);
        $other = $this->member(true);
        for ($i = 0; $i < 5; $i++) {
            Carbon::setTestNow(Carbon::parse('2026-03-15 11:00:00')->addMinutes($i * 10));
            $this->send('POST', "/members/{$member->id}/reset-code")->assertOk();
        }

        // 11:40 + 5 minutes: the first code (11:00) is still within the hour.
        Carbon::setTestNow('2026-03-15 11:45:00');
        $this->send('POST', "/members/{$member->id}/reset-code")->assertStatus(429)->assertJsonPath('code', 'too_many_codes')
            ->assertHeader('Retry-After', '900');
        DB::table('gym_members')->where('id', $member->id)->update(['user_id' => null]);
        $this->send('POST', "/members/{$member->id}/link-code")->assertStatus(429);
        $this->send('POST', "/members/{$other->id}/reset-code")->assertOk();

        // The count is in the member's row, not in a cache that a restart would clear.
        $this->app['cache']->flush();
        $this->send('POST', "/members/{$member->id}/link-code")->assertStatus(429);

        Carbon::setTestNow('2026-03-15 12:00:01');
        $this->send('POST', "/members/{$member->id}/link-code")->assertOk();
    }

    public function test_refusals_and_unlinking(): void
    {
        $withApp = $this->member(true);
        $without = $this->member(false);
        $cases = [
            'reset code without the app' => ['POST', "/members/{$without->id}/reset-code", 'member_has_no_app'],
            'link code with the app' => ['POST', "/members/{$withApp->id}/link-code", 'member_has_app'],
            'unlink without the app' => ['DELETE', "/members/{$without->id}/app-link", 'member_has_no_app'],
        ];
        foreach ($cases as $name => [$method, $path, $code]) {
            $this->send($method, $path)->assertStatus(422)->assertJsonPath('code', $code);
        }
        // The refusals gave no codes and used none of the hour's allowance.
        $this->assertNull(DB::table('gym_members')->where('id', $without->id)->value('app_codes_issued'));

        $this->send('POST', "/members/{$without->id}/link-code")->assertOk();
        DB::table('gym_members')->where('id', $without->id)->update(['user_id' => Accounts::user()->id]);
        $this->send('DELETE', "/members/{$without->id}/app-link")->assertOk()->assertJsonPath('data', null);
        $row = DB::table('gym_members')->where('id', $without->id)->first();
        $this->assertSame([null, null, null], [$row->user_id, $row->link_code_hash, $row->link_code_expires_at]);
        $this->assertFalse($this->send('GET', "/members/{$without->id}")->json('data.member.has_app'));
    }
}

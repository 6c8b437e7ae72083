<?php

namespace Tests\Feature\Attendance;

use App\Models\Checkin;
use App\Models\Member;
use App\Models\Membership;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** GET /members/{member}/card: the printed member card, whose QR checks the member in at the door. */
class MemberCardTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    public function test_the_card_shows_the_member_and_the_gym_and_its_token_checks_the_member_in(): void
    {
        $this->gym->forceFill(['phone' => '+213555123456', 'logo' => 'logos/iron.png'])->save();
        $member = Member::factory()->gym($this->gym)->create(['member_number' => 42, 'full_name' => 'Amine Belkacem',
            'card_code' => 'ABCD2345EFGH', 'checkin_code' => '4321', 'photo' => 'members/amine.jpg']);
        Membership::factory()->member($member)->create();

        $card = $this->send('GET', "/members/{$member->id}/card")->assertOk()->json('data');

        $this->assertStringEndsWith('/storage/members/amine.jpg', $card['photo']);
        $this->assertStringEndsWith('/storage/logos/iron.png', $card['gym']['logo']);
        $this->assertSame([
            'member_id' => $member->id,
            'member_number' => 42,
            'full_name' => 'Amine Belkacem',
            'card_code' => 'ABCD2345EFGH',
            'card_token' => 'KP1:C:ABCD2345EFGH',
            'checkin_code' => '4321',
            'gym' => ['name' => 'Iron Gym', 'code' => $this->gym->code, 'phone' => '+213555123456'],
        ], self::without($card));

        $this->send('POST', '/attendance/scan', ['payload' => $card['card_token']])->assertOk()
            ->assertJsonPath('data.status', 'granted')
            ->assertJsonPath('data.member.id', $member->id);
        $this->assertSame($member->id, Checkin::query()->sole()->gym_member_id);
    }

    public function test_a_member_without_check_in_code_at_a_gym_without_phone_or_logo(): void
    {
        $member = Member::factory()->gym($this->gym)->create(['checkin_code' => null, 'photo' => null]);

        $this->send('GET', "/members/{$member->id}/card")->assertOk()
            ->assertJsonPath('data.checkin_code', null)
            ->assertJsonPath('data.photo', null)
            ->assertJsonPath('data.gym', ['name' => 'Iron Gym', 'code' => $this->gym->code, 'logo' => null, 'phone' => null]);
    }

    public function test_the_card_needs_the_members_ability_and_a_member_of_the_gym(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $member = Member::factory()->gym($this->gym)->create();
        $binned = Member::factory()->gym($this->gym)->binned()->create();
        $neighbour = Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        $card = fn (Member $m) => "/api/v1/gyms/{$this->gym->id}/members/{$m->id}/card";

        $this->getJson($card($member), Accounts::bearer($tokens['receptionist']))->assertOk();
        $this->getJson($card($member), Accounts::bearer($tokens['trainer']))->assertStatus(403);
        $this->getJson($card($member), Accounts::bearer($tokens['another gym\'s owner']))->assertStatus(404);
        $this->send('GET', "/members/{$neighbour->id}/card")->assertStatus(404)->assertJsonPath('code', 'not_found');
        $this->send('GET', "/members/{$binned->id}/card")->assertStatus(404)->assertJsonPath('code', 'not_found');
    }

    /** The card without its address fields (photo, logo), which carry the server's address. */
    private static function without(array $card): array
    {
        unset($card['photo'], $card['gym']['logo']);

        return $card;
    }
}

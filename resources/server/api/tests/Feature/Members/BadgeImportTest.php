<?php

namespace Tests\Feature\Members;

use App\Models\Member;
use App\Models\Membership;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Testing\TestResponse;
use Tests\Support\Accounts;
use Tests\Support\OwnsGymWithMember;
use Tests\TestCase;

/** Cards brought over from a gate panel's software: given to members, new members created, cards held by others skipped. */
class BadgeImportTest extends TestCase
{
    use OwnsGymWithMember;
    use RefreshDatabase;

    /** A card read in full whose low 24 bits are 12345, the number a gate panel keeps of it. */
    private const FULL_CARD_OF_12345 = '50343993';

    private Member $sara;

    private Member $amine;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymWithMember(['full_name' => 'Karim Haddad', 'member_number' => 1]);
        $this->sara = Member::factory()->gym($this->gym)->create(['full_name' => 'Sara Benali', 'member_number' => 2, 'badge_number' => '12345']);
        $this->amine = Member::factory()->gym($this->gym)->create(['full_name' => 'Amine Kaci', 'member_number' => 7, 'badge_number' => '777']);
        Member::factory()->gym($this->gym)->binned()->create(['member_number' => 8, 'badge_number' => '555']);
        Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other gym'))->create(['badge_number' => '999']);
    }

    private function import(array $body, array $headers = []): TestResponse
    {
        return $this->send('POST', '/members/badges', $body, $headers);
    }

    private function body(): array
    {
        return [
            'badges' => [
                ['member_id' => $this->member->id, 'badge_number' => self::FULL_CARD_OF_12345],
                ['member_id' => $this->amine->id, 'badge_number' => '777'],
            ],
            'new_members' => [
                ['full_name' => 'Nadia Ouali', 'badge_number' => '999'],
                ['full_name' => 'Card 555', 'badge_number' => '555'],
            ],
        ];
    }

    public function test_cards_are_given_new_members_created_and_cards_held_by_others_skipped(): void
    {
        $body = $this->body();
        $body['badges'][] = ['member_id' => $this->sara->id, 'badge_number' => '4242'];
        $body['new_members'][] = ['full_name' => 'Yacine', 'badge_number' => '4242'];

        $this->import($body)->assertOk()->assertExactJson(['data' => [
            'saved' => 3,
            'created' => 1,
            'skipped' => [
                ['member_id' => $this->member->id, 'full_name' => 'Karim Haddad', 'badge_number' => self::FULL_CARD_OF_12345],
                ['member_id' => null, 'full_name' => 'Card 555', 'badge_number' => '555'],
                ['member_id' => null, 'full_name' => 'Yacine', 'badge_number' => '4242'],
            ],
        ]]);

        $this->assertNull($this->member->fresh()->badge_number, 'the card Sara holds by the 24-bit rule is not given to Karim');
        $this->assertSame('4242', $this->sara->fresh()->badge_number);
        $nadia = Member::query()->where('gym_id', $this->gym->id)->where('full_name', 'Nadia Ouali')->sole();
        $this->assertSame([9, '999', 'active'], [$nadia->member_number, $nadia->badge_number, $nadia->status], 'the next number after the bin\'s');
        $this->assertMatchesRegularExpression('/^[A-Z0-9]{12}$/', $nadia->card_code);
        $this->assertSame(0, Membership::query()->where('gym_member_id', $nadia->id)->count());
        $this->assertSame(0, Member::query()->whereIn('full_name', ['Card 555', 'Yacine'])->count());
    }

    public function test_an_import_sent_again_creates_nobody_with_or_without_its_key(): void
    {
        $key = ['Idempotency-Key' => 'badge-import-1'];
        $first = $this->import($this->body(), $key)->assertOk()->assertJsonPath('data.created', 1)->json('data');
        $this->import($this->body(), $key)->assertOk()->assertHeader('Idempotent-Replayed', 'true')->assertJsonPath('data', $first);

        $this->import($this->body())->assertOk()
            ->assertJsonPath('data.created', 0)
            ->assertJsonPath('data.saved', 1)
            ->assertJsonPath('data.skipped.1', ['member_id' => null, 'full_name' => 'Nadia Ouali', 'badge_number' => '999']);
        $this->assertSame(1, Member::query()->where('full_name', 'Nadia Ouali')->count());
    }

    public function test_a_bad_card_or_a_member_of_no_use_refuses_the_whole_import(): void
    {
        $binned = Member::query()->where('member_number', 8)->sole();
        $elsewhere = Member::query()->where('badge_number', '999')->sole();
        $cases = [
            [['badges' => [['member_id' => $this->sara->id, 'badge_number' => '0123']]], 'badges.0.badge_number'],
            [['badges' => [['member_id' => $this->sara->id, 'badge_number' => '12a']]], 'badges.0.badge_number'],
            [['badges' => [['member_id' => $this->sara->id, 'badge_number' => str_repeat('9', 21)]]], 'badges.0.badge_number'],
            [['new_members' => [['full_name' => 'Nadia', 'badge_number' => '']]], 'new_members.0.badge_number'],
            [['new_members' => [['full_name' => '', 'badge_number' => '31']]], 'new_members.0.full_name'],
            [['badges' => [['member_id' => $this->sara->id, 'badge_number' => '31'], ['member_id' => $this->sara->id, 'badge_number' => '32']]], 'badges.1.member_id'],
            [['badges' => [['member_id' => $this->amine->id, 'badge_number' => '31'], ['member_id' => $elsewhere->id, 'badge_number' => '32']]], 'badges.1.member_id'],
            [['badges' => [['member_id' => $this->amine->id, 'badge_number' => '31'], ['member_id' => $binned->id, 'badge_number' => '32']]], 'badges.1.member_id'],
        ];
        foreach ($cases as [$body, $field]) {
            $this->import($body + ['new_members' => [['full_name' => 'Nadia', 'badge_number' => '41']]])
                ->assertStatus(422)->assertJsonValidationErrors($field);
        }

        $this->assertSame('777', $this->amine->fresh()->badge_number);
        $this->assertSame(0, Member::query()->where('full_name', 'Nadia')->count());
        $this->import(['badges' => [['member_id' => $this->sara->id, 'badge_number' => str_repeat('9', 20)]]])->assertOk()->assertJsonPath('data.saved', 1);
    }
}

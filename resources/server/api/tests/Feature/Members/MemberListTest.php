<?php

namespace Tests\Feature\Members;

use App\Models\Member;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Illuminate\Testing\TestResponse;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** The list's paging, query checks and name search upkeep (its filters and sorts: MemberCasesTest). */
class MemberListTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    private function list(string $query = ''): TestResponse
    {
        return $this->getJson("/api/v1/gyms/{$this->gym->id}/members$query", $this->bearer());
    }

    public function test_pages_hold_25_members_and_a_page_past_the_end_answers_the_last(): void
    {
        foreach (range(1, 26) as $n) {
            Member::factory()->gym($this->gym)->create(['member_number' => $n, 'joined_at' => Carbon::parse('2026-01-01')->addMinutes($n)]);
        }

        $this->list('?sort=number')->assertOk()
            ->assertJsonPath('meta', ['current_page' => 1, 'last_page' => 2, 'per_page' => 25, 'total' => 26, 'from' => 1, 'to' => 25])
            ->assertJsonPath('links', ['next' => null, 'prev' => null])
            ->assertJsonCount(25, 'data');
        $this->list('?sort=number&page=9')->assertJsonPath('meta.current_page', 2)
            ->assertJsonPath('data.0.member_number', 26);
        $this->list('?membership_state=none&page=2')->assertJsonPath('meta.current_page', 2)->assertJsonCount(1, 'data')
            ->assertJsonPath('data.0.member_number', 1);
    }

    public function test_a_member_row_has_the_fields_the_pages_read(): void
    {
        Member::factory()->gym($this->gym)->create(['photo' => 'members/a.jpg', 'user_id' => 5, 'last_checkin_at' => '2026-03-01 08:00:00']);

        $row = $this->list()->assertOk()->json('data.0');

        $this->assertSame(['id', 'full_name', 'member_number', 'photo', 'phone', 'status', 'has_app', 'pending_sync', 'current_membership', 'latest_membership', 'balance_due', 'last_checkin_at'], array_keys($row));
        $this->assertSame([asset('storage/members/a.jpg'), true, false, '2026-03-01T08:00:00Z'], [$row['photo'], $row['has_app'], $row['pending_sync'], $row['last_checkin_at']]);
    }

    public function test_an_unknown_filter_value_is_refused(): void
    {
        $this->list('?sort=loudest&has_debt=false')->assertStatus(422)->assertJsonValidationErrors(['sort', 'has_debt']);
        $this->list('?membership_state=lapsed&ends_from=15/03/2026')->assertStatus(422)->assertJsonValidationErrors(['membership_state', 'ends_from']);
    }

    public function test_the_searched_name_follows_every_save_of_the_name(): void
    {
        $member = Member::factory()->gym($this->gym)->create(['full_name' => 'Hélène Dupré']);
        $this->assertSame('helene dupre', $member->fresh()->search_name);

        $member->update(['full_name' => 'Éric Lœb']);

        $this->assertSame([], $this->list('?q=helene')->json('data'));
        $this->assertSame([$member->id], array_column($this->list('?q=eric%20loeb')->json('data'), 'id'));
    }

    public function test_wildcards_typed_in_the_search_are_letters(): void
    {
        $underscore = Member::factory()->gym($this->gym)->create(['full_name' => 'Sara_B']);
        Member::factory()->gym($this->gym)->create(['full_name' => 'Sarab Kaci']);

        $this->assertSame([$underscore->id], array_column($this->list('?q=a_b')->json('data'), 'id'));
        $this->assertSame([], $this->list('?q=%25')->json('data'));
        $this->assertSame([], $this->list('?q=%5C')->json('data'));
    }

    public function test_has_debt_given_without_a_value_filters(): void
    {
        Member::factory()->gym($this->gym)->create();

        $this->list('?has_debt=')->assertOk()->assertJsonPath('meta.total', 0);
        $this->list('?has_debt=0')->assertOk()->assertJsonPath('meta.total', 1);
    }
}

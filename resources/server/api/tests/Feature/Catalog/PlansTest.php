<?php

namespace Tests\Feature\Catalog;

use App\Models\Gym;
use App\Models\Member;
use App\Models\Membership;
use App\Models\Plan;
use App\Models\Section;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class PlansTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    /** @return array<string, mixed> */
    private static function body(array $changes = []): array
    {
        return array_merge(['name' => 'Monthly', 'price' => 3000, 'duration_days' => 30], $changes);
    }

    public function test_a_plan_is_created_changed_hidden_listed_and_deleted(): void
    {
        $pool = Section::factory()->gym($this->gym)->create(['name' => 'Pool']);
        $created = $this->send('POST', '/plans', self::body([
            'price' => 1500.5,
            'sessions_limit' => 12,
            'features' => ['  Sauna  ', '', '   ', 'Coach'],
            'section_ids' => [$pool->id],
            'sport' => 'swimming',
            'is_featured' => true,
        ]))->assertCreated();

        $created->assertJsonPath('data.price', 1500.5)
            ->assertJsonPath('data.features', ['Sauna', 'Coach'])
            ->assertJsonPath('data.sections', [['id' => $pool->id, 'name' => 'Pool']])
            ->assertJsonPath('data.is_active', true)
            ->assertJsonPath('data.is_featured', true);
        $id = $created->json('data.id');

        $this->send('PUT', "/plans/$id", self::body(['name' => 'Pool month', 'price' => 3500, 'section_ids' => null]))
            ->assertOk()
            ->assertJsonPath('data.name', 'Pool month')
            ->assertJsonPath('data.price', 3500)
            ->assertJsonPath('data.sections', null)
            // fields the body does not hold keep their values
            ->assertJsonPath('data.sessions_limit', 12)
            ->assertJsonPath('data.sport', 'swimming');

        $this->send('POST', "/plans/$id/toggle-status")->assertOk()->assertJsonPath('data.is_active', false);
        $this->send('GET', '/plans')->assertOk()->assertJsonCount(0, 'data');
        $this->send('GET', '/plans?all=1')->assertOk()->assertJsonPath('data.0.id', $id);
        $this->send('POST', "/plans/$id/toggle-status")->assertOk()->assertJsonPath('data.is_active', true);
        $this->send('GET', '/plans')->assertJsonPath('data.0.id', $id);

        $this->send('DELETE', "/plans/$id")->assertOk();
        $this->send('GET', '/plans?all=1')->assertJsonCount(0, 'data');
        $this->send('PUT', "/plans/$id", self::body())->assertNotFound();
        $this->assertNotNull(Plan::withTrashed()->find($id)->deleted_at);
    }

    public function test_deleting_a_plan_leaves_the_memberships_sold_with_it(): void
    {
        $plan = Plan::factory()->gym($this->gym)->create();
        $member = Member::factory()->gym($this->gym)->create();
        $membership = Membership::factory()->member($member)->create(['plan_id' => $plan->id]);

        $this->send('DELETE', "/plans/{$plan->id}")->assertOk();

        $this->assertSame($plan->id, $membership->fresh()->plan_id);
        $this->assertSame($plan->name, $membership->fresh()->plan->name);
    }

    public function test_the_plans_name_only_the_sections_that_still_exist(): void
    {
        [$pool, $ring] = Section::factory()->gym($this->gym)->count(2)->sequence(['name' => 'Pool'], ['name' => 'Ring'])->create();
        $both = Plan::factory()->gym($this->gym)->create(['section_ids' => [$pool->id, $ring->id]]);
        $ringOnly = Plan::factory()->gym($this->gym)->create(['section_ids' => [$ring->id]]);
        $every = Plan::factory()->gym($this->gym)->create(['section_ids' => null]);

        $this->send('DELETE', "/sections/{$ring->id}")->assertOk();

        $plans = collect($this->send('GET', '/plans')->assertOk()->json('data'))->keyBy('id');
        $this->assertSame([['id' => $pool->id, 'name' => 'Pool']], $plans[$both->id]['sections']);
        $this->assertSame([$pool->id, $ring->id], $plans[$both->id]['section_ids']);
        $this->assertSame([], $plans[$ringOnly->id]['sections']);
        $this->assertNull($plans[$every->id]['sections']);
        $this->assertNull(Section::query()->find($ring->id));

        // a plan that had the deleted section can still be changed with its list as it is
        $this->send('PUT', "/plans/{$both->id}", self::body(['section_ids' => [$pool->id, $ring->id]]))
            ->assertOk()->assertJsonPath('data.section_ids', [$pool->id, $ring->id]);
        $this->send('PUT', "/plans/{$every->id}", self::body(['section_ids' => [$ring->id]]))
            ->assertStatus(422)->assertJsonValidationErrors(['section_ids']);
    }

    /** @return array<string, array{array<string, mixed>, string}> */
    public static function refusedBodies(): array
    {
        return [
            'no name' => [['name' => null], 'name'],
            'name too long' => [['name' => str_repeat('a', 101)], 'name'],
            'negative price' => [['price' => -1], 'price'],
            'price not a number' => [['price' => 'cheap'], 'price'],
            'no days' => [['duration_days' => 0], 'duration_days'],
            'more than ten years' => [['duration_days' => 3651], 'duration_days'],
            'zero sessions' => [['sessions_limit' => 0], 'sessions_limit'],
            'feature too long' => [['features' => ['ok', str_repeat('f', 201)]], 'features.1'],
            'features not a list' => [['features' => 'Sauna'], 'features'],
            'unknown sport' => [['sport' => 'chess'], 'sport'],
            'section ids not a list' => [['section_ids' => 'all'], 'section_ids'],
            'slot ending before it starts' => [['time_slots' => [['start' => '10:00', 'end' => '09:00']]], 'time_slots'],
        ];
    }

    /**
     * @dataProvider refusedBodies
     * @param  array<string, mixed>  $changes
     */
    public function test_a_refused_body_names_the_field_and_saves_nothing(array $changes, string $field): void
    {
        $this->send('POST', '/plans', self::body($changes))->assertStatus(422)->assertJsonValidationErrors([$field]);

        $this->assertSame(0, Plan::withTrashed()->count());
    }

    public function test_a_section_of_another_gym_is_refused(): void
    {
        $elsewhere = Section::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other Gym'))->create();
        $mine = Section::factory()->gym($this->gym)->create();

        $this->send('POST', '/plans', self::body(['section_ids' => [$mine->id, $elsewhere->id]]))
            ->assertStatus(422)->assertJsonValidationErrors(['section_ids']);
        $this->send('POST', '/plans', self::body(['section_ids' => [$mine->id, $mine->id]]))
            ->assertCreated()->assertJsonPath('data.section_ids', [$mine->id]);
    }

    public function test_a_plan_of_another_gym_is_not_found(): void
    {
        $theirs = Plan::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other Gym'))->create();

        $this->send('PUT', "/plans/{$theirs->id}", self::body(['name' => 'Mine now']))->assertNotFound();
        $this->send('POST', "/plans/{$theirs->id}/toggle-status")->assertNotFound();
        $this->send('DELETE', "/plans/{$theirs->id}")->assertNotFound();

        $this->assertTrue($theirs->fresh()->is_active);
        $this->assertNull($theirs->fresh()->deleted_at);
    }

    public function test_a_repeated_creation_with_the_same_key_makes_one_plan(): void
    {
        $key = ['Idempotency-Key' => 'plan-create-1'];
        $first = $this->send('POST', '/plans', self::body(), $key)->assertCreated();
        $this->send('POST', '/plans', self::body(), $key)->assertCreated()->assertJsonPath('data.id', $first->json('data.id'));

        $this->assertSame(1, Plan::query()->count());
    }
}

<?php

namespace Tests\Feature\Catalog;

use App\Models\Group;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\Member;
use App\Models\Membership;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

class GroupsTest extends TestCase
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
        return array_merge(['name' => 'Juniors', 'schedule' => [['day' => 6, 'start' => '18:00', 'end' => '19:30']]], $changes);
    }

    /** @return array<string, array{string, string, ?string}> */
    public static function classTimes(): array
    {
        return [
            'ends as it starts' => ['19:30', '19:30', 'catalog.end_before_start'],
            'ends before it starts' => ['19:30', '18:00', 'catalog.end_before_start'],
            'an evening class' => ['18:00', '19:30', null],
            'the whole day' => ['00:00', '23:59', null],
            'an hour without its leading zero' => ['9:00', '18:00', 'catalog.schedule_format'],
            'no such hour' => ['18:00', '24:00', 'catalog.schedule_format'],
            'no such minute' => ['18:00', '18:60', 'catalog.schedule_format'],
            'seconds' => ['18:00:00', '19:00:00', 'catalog.schedule_format'],
        ];
    }

    /** @dataProvider classTimes */
    public function test_class_times_are_checked_for_their_form_then_their_order(string $start, string $end, ?string $error): void
    {
        $answer = $this->send('POST', '/groups', self::body(['schedule' => [
            ['day' => 1, 'start' => '08:00', 'end' => '09:00'],
            ['day' => 6, 'start' => $start, 'end' => $end],
        ]]));

        if ($error === null) {
            $answer->assertCreated()->assertJsonPath('data.schedule.1', ['day' => 6, 'start' => $start, 'end' => $end]);
        } else {
            $answer->assertStatus(422)->assertJsonPath('errors.schedule', [__($error)]);
            $this->assertSame(0, Group::withTrashed()->count());
        }
    }

    /** @return array<string, array{array<string, mixed>, ?string}> */
    public static function bodies(): array
    {
        return [
            'no class time' => [['schedule' => []], 'schedule'],
            'a day past Saturday' => [['schedule' => [['day' => 7, 'start' => '18:00', 'end' => '19:00']]], 'schedule'],
            'a class without its end' => [['schedule' => [['day' => 1, 'start' => '18:00']]], 'schedule'],
            'no places' => [['capacity' => 0], 'capacity'],
            'one place' => [['capacity' => 1], null],
            'a thousand places' => [['capacity' => 1000], null],
            'too many places' => [['capacity' => 1001], 'capacity'],
            'a colour of the list, in capitals' => [['color' => '#65A30D'], null],
            'another colour' => [['color' => '#123456'], 'color'],
            'coach name too long' => [['coach_name' => str_repeat('c', 101)], 'coach_name'],
            'unknown sport' => [['sport' => 'chess'], 'sport'],
            'no name' => [['name' => '  '], 'name'],
        ];
    }

    /**
     * @dataProvider bodies
     * @param  array<string, mixed>  $changes
     */
    public function test_group_bodies(array $changes, ?string $field): void
    {
        $answer = $this->send('POST', '/groups', self::body($changes));

        if ($field === null) {
            $answer->assertCreated();
        } else {
            $answer->assertStatus(422)->assertJsonValidationErrors([$field]);
            $this->assertSame(0, Group::withTrashed()->count());
        }
    }

    public function test_the_coach_is_someone_on_this_gyms_staff(): void
    {
        $trainer = Accounts::user(['name' => 'Samir']);
        GymStaff::query()->create(['gym_id' => $this->gym->id, 'user_id' => $trainer->id, 'role' => 'trainer']);
        $elsewhere = Accounts::user();
        Accounts::gym($elsewhere, 'trainer', 'Other Gym');

        $this->send('POST', '/groups', self::body(['coach_id' => $elsewhere->id]))
            ->assertStatus(422)->assertJsonValidationErrors(['coach_id']);
        $this->send('POST', '/groups', self::body(['coach_id' => $trainer->id, 'coach_name' => 'Samir B.']))
            ->assertStatus(422)->assertJsonValidationErrors(['coach_name']);
        $this->assertSame(0, Group::query()->count());

        $id = $this->send('POST', '/groups', self::body(['coach_name' => 'Coach Ali']))->assertCreated()->json('data.id');
        $this->send('PUT', "/groups/$id", self::body(['coach_id' => $trainer->id, 'coach_name' => null]))
            ->assertOk()
            ->assertJsonPath('data.coach_id', $trainer->id)
            ->assertJsonPath('data.coach_name', null)
            ->assertJsonPath('data.coach', ['id' => $trainer->id, 'name' => 'Samir']);

        // a coach who left the staff stays the group's until another is chosen, and no other group gets them
        GymStaff::query()->where('user_id', $trainer->id)->delete();
        $this->send('PUT', "/groups/$id", self::body(['coach_id' => $trainer->id, 'capacity' => 8]))
            ->assertOk()->assertJsonPath('data.capacity', 8)->assertJsonPath('data.coach_id', $trainer->id);
        $this->send('POST', '/groups', self::body(['coach_id' => $trainer->id]))
            ->assertStatus(422)->assertJsonValidationErrors(['coach_id']);
    }

    public function test_a_group_is_switched_off_alone_listed_with_all_and_deleted_softly(): void
    {
        $group = Group::factory()->gym($this->gym)->create(['name' => 'Seniors', 'capacity' => 12]);
        $member = Member::factory()->gym($this->gym)->create();
        $membership = Membership::factory()->member($member)->create(['group_id' => $group->id]);

        $this->send('PUT', "/groups/{$group->id}", ['is_active' => false])
            ->assertOk()->assertJsonPath('data.is_active', false)->assertJsonPath('data.name', 'Seniors')->assertJsonPath('data.capacity', 12);
        $this->send('GET', '/groups')->assertJsonCount(0, 'data');
        $this->send('GET', '/groups?all=1')->assertJsonPath('data.0.id', $group->id);
        $this->send('PUT', "/groups/{$group->id}", ['is_active' => 'maybe'])->assertStatus(422)->assertJsonValidationErrors(['is_active']);

        $this->send('DELETE', "/groups/{$group->id}")->assertOk();
        $this->send('GET', '/groups?all=1')->assertJsonCount(0, 'data');
        $this->send('GET', "/groups/{$group->id}/members")->assertNotFound();
        $this->assertSame($group->id, $membership->fresh()->group_id);
    }

    public function test_members_are_those_whose_current_membership_is_for_the_group(): void
    {
        Carbon::setTestNow('2026-12-16 09:00:00');
        $group = Group::factory()->gym($this->gym)->create(['capacity' => 10]);
        $other = Group::factory()->gym($this->gym)->create();
        $with = function (string $name, array $membership, ?Group $in = null) use ($group): Member {
            $member = Member::factory()->gym($this->gym)->create(['full_name' => $name]);
            Membership::factory()->member($member)->create(['group_id' => ($in ?? $group)->id] + $membership);

            return $member;
        };
        $lina = $with('Lina', ['start_date' => '2026-12-01', 'end_date' => '2026-12-16']);
        $adam = $with('Adam', ['start_date' => '2026-12-16', 'end_date' => '2027-01-15', 'sessions_total' => 8, 'sessions_used' => 7]);
        // a second current membership of the same member counts once
        Membership::factory()->member($adam)->create(['group_id' => $group->id, 'start_date' => '2026-12-10', 'end_date' => '2026-12-20']);
        $with('Ended yesterday', ['start_date' => '2026-11-15', 'end_date' => '2026-12-15']);
        $with('Starts tomorrow', ['start_date' => '2026-12-17', 'end_date' => '2027-01-16']);
        $with('Canceled', ['status' => 'canceled']);
        $with('Sessions used up', ['sessions_total' => 8, 'sessions_used' => 8]);
        $with('Other group', [], $other);
        $with('In the bin', [])->forceFill(['deleted_at' => Carbon::now()])->save();

        $groups = collect($this->send('GET', '/groups')->assertOk()->json('data'))->keyBy('id');
        $this->assertSame(2, $groups[$group->id]['members_count']);
        $this->assertSame(1, $groups[$other->id]['members_count']);

        $this->send('GET', "/groups/{$group->id}/members")->assertOk()->assertExactJson(['data' => [
            ['id' => $adam->id, 'full_name' => 'Adam', 'photo' => null, 'phone' => $adam->phone, 'current_membership' => ['end_date' => '2027-01-15']],
            ['id' => $lina->id, 'full_name' => 'Lina', 'photo' => null, 'phone' => $lina->phone, 'current_membership' => ['end_date' => '2026-12-16']],
        ]]);
    }
}

<?php

namespace Tests\Feature\Desk;

use App\Models\Member;
use App\Models\MemberFace;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** GET /attendance/faces: the face templates the desks match faces against, whole or since a time. */
class FaceTemplatesTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        Carbon::setTestNow('2026-03-13 10:00:00');
    }

    protected function tearDown(): void
    {
        Carbon::setTestNow();
        parent::tearDown();
    }

    private function faces(?string $since = null): array
    {
        $query = $since !== null ? '?since=' . urlencode($since) : '';

        return $this->send('GET', "/attendance/faces$query")->assertOk()->json('data');
    }

    private function member(int $number, string $name, array $attributes = []): Member
    {
        $member = Member::factory()->gym($this->gym)->create(['member_number' => $number, 'full_name' => $name] + $attributes);
        MemberFace::factory()->member($member)->create();

        return $member;
    }

    public function test_the_full_list_holds_the_faces_of_this_gyms_members_only(): void
    {
        $second = $this->member(7, 'Yacine', ['status' => 'blocked']);
        $first = $this->member(3, 'Amine');
        Member::factory()->gym($this->gym)->create(['member_number' => 5]);
        $elsewhere = Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        MemberFace::factory()->member($elsewhere)->create();

        $data = $this->faces();

        $shots = static fn (Member $m): array => MemberFace::query()->where('gym_member_id', $m->id)->sole()->embeddings;
        $this->assertSame([
            'full' => true, 'generated_at' => '2026-03-13T10:00:00.000Z', 'enabled' => true, 'model' => 'mobilefacenet-192-v1',
            'faces' => [
                ['gym_member_id' => $first->id, 'full_name' => 'Amine', 'member_number' => 3, 'embeddings' => $shots($first)],
                ['gym_member_id' => $second->id, 'full_name' => 'Yacine', 'member_number' => 7, 'embeddings' => $shots($second)],
            ],
            'removed' => [],
        ], $data);
        $this->assertCount(3, $data['faces'][0]['embeddings']);
    }

    public function test_a_delta_carries_the_faces_changed_since_and_lists_the_faces_gone(): void
    {
        $removedFace = $this->member(1, 'Amine');
        $this->member(2, 'Sara');
        $renamed = $this->member(3, 'Karim');
        $binned = $this->member(4, 'Nadia');
        Carbon::setTestNow('2026-03-13 10:10:00');
        $since = $this->faces()['generated_at'];

        Carbon::setTestNow('2026-03-13 10:20:00');
        $this->send('DELETE', "/members/{$removedFace->id}/face")->assertOk();
        $this->send('PUT', "/members/{$renamed->id}", ['full_name' => 'Karim B.'])->assertOk();
        $this->send('DELETE', "/members/{$binned->id}")->assertOk();

        $data = $this->faces($since);

        $this->assertFalse($data['full']);
        $this->assertSame([[$renamed->id, 'Karim B.']], array_map(static fn (array $f): array => [$f['gym_member_id'], $f['full_name']], $data['faces']));
        $expected = [$removedFace->id, $binned->id];
        sort($expected);
        $this->assertSame($expected, $data['removed']);

        // Removals are remembered a week: an older `since` gets the whole list again.
        Carbon::setTestNow('2026-03-21 10:00:00');
        $data = $this->faces($since);
        $this->assertTrue($data['full']);
        $this->assertSame(['Sara', 'Karim B.'], array_column($data['faces'], 'full_name'));
        $this->assertSame([], $data['removed']);

        $this->send('GET', '/attendance/faces?since=soon')->assertStatus(422)->assertJsonValidationErrors('since');
    }

    public function test_the_list_follows_the_gyms_face_check_in_setting(): void
    {
        $this->member(1, 'Amine');
        $since = $this->faces()['generated_at'];

        $this->send('PUT', '/settings/attendance', ['allow_face_checkin' => false])->assertOk()->assertJsonPath('data.allow_face_checkin', false);
        $this->send('GET', '/settings/attendance')->assertOk()->assertJsonPath('data.allow_face_checkin', false);
        foreach ([null, $since] as $asked) {
            $data = $this->faces($asked);
            $this->assertSame([false, true, [], []], [$data['enabled'], $data['full'], $data['faces'], $data['removed']]);
        }

        $this->send('PUT', '/settings/attendance', ['allow_face_checkin' => 'perhaps'])->assertStatus(422)->assertJsonValidationErrors('allow_face_checkin');
        $this->send('PUT', '/settings/attendance', ['allow_face_checkin' => true])->assertOk();
        $data = $this->faces();
        $this->assertSame([true, ['Amine']], [$data['enabled'], array_column($data['faces'], 'full_name')]);
    }
}

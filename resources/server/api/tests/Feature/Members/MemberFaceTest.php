<?php

namespace Tests\Feature\Members;

use App\Models\Member;
use App\Models\MemberFace;
use App\Services\Members\MemberFaces;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Illuminate\Support\Carbon;
use Tests\Support\Accounts;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** PUT and DELETE /members/{member}/face: a member's saved face for face check-in. */
class MemberFaceTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    private const MODEL = 'mobilefacenet-192-v1';

    private Member $member;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
        $this->member = Member::factory()->gym($this->gym)->create();
        Carbon::setTestNow('2026-03-13 10:00:00');
    }

    protected function tearDown(): void
    {
        Carbon::setTestNow();
        parent::tearDown();
    }

    /** An embedding of $n values, the $seed-th of a family of distinct ones. */
    private static function shot(int $seed = 1, int $n = MemberFaces::LENGTH): string
    {
        return MemberFaces::encode(array_map(static fn (int $i): float => sin($i * $seed), range(1, $n)));
    }

    private function enrol(array $body, ?Member $member = null): \Illuminate\Testing\TestResponse
    {
        return $this->send('PUT', '/members/' . ($member ?? $this->member)->id . '/face', $body);
    }

    public function test_a_face_is_saved_as_sent_and_a_new_one_replaces_it(): void
    {
        $first = [self::shot(1), self::shot(2), self::shot(3)];
        $this->enrol(['consent' => true, 'model' => self::MODEL, 'embeddings' => $first])->assertOk()
            ->assertExactJson(['data' => ['enrolled' => true, 'enrolled_at' => '2026-03-13T10:00:00Z']]);
        $this->assertSame($first, MemberFace::query()->sole()->embeddings);

        Carbon::setTestNow('2026-03-20 08:30:00');
        $this->enrol(['consent' => true, 'model' => self::MODEL, 'embeddings' => [self::shot(4)]])->assertOk()
            ->assertJsonPath('data.enrolled_at', '2026-03-20T08:30:00Z');

        $face = MemberFace::query()->sole();
        $this->assertSame([self::shot(4)], $face->embeddings);
        $this->assertSame('2026-03-20 08:30:00', $face->consent_at->format('Y-m-d H:i:s'));
        $this->send('GET', "/members/{$this->member->id}")->assertOk()
            ->assertJsonPath('data.face', ['enrolled' => true, 'enrolled_at' => '2026-03-20T08:30:00Z']);
    }

    public function test_a_face_without_consent_or_with_unusable_embeddings_is_refused_and_nothing_is_kept(): void
    {
        $nan = MemberFaces::encode(array_replace(array_fill(0, MemberFaces::LENGTH, 0.1), [17 => NAN]));
        $infinite = MemberFaces::encode(array_replace(array_fill(0, MemberFaces::LENGTH, 0.1), [0 => INF]));
        $good = ['consent' => true, 'model' => self::MODEL, 'embeddings' => [self::shot()]];
        $cases = [
            'consent missing' => [['consent' => null], 'consent'],
            'consent false' => [['consent' => false], 'consent'],
            'consent as text' => [['consent' => 'yes'], 'consent'],
            'no embeddings' => [['embeddings' => []], 'embeddings'],
            'six shots' => [['embeddings' => array_fill(0, 6, self::shot())], 'embeddings'],
            'shots not as a list' => [['embeddings' => ['front' => self::shot()]], 'embeddings'],
            '128 values' => [['embeddings' => [self::shot(1), self::shot(2, 128)]], 'embeddings.1'],
            'a NaN' => [['embeddings' => [$nan]], 'embeddings.0'],
            'an infinity' => [['embeddings' => [$infinite]], 'embeddings.0'],
            'all zeros' => [['embeddings' => [MemberFaces::encode(array_fill(0, MemberFaces::LENGTH, 0.0))]], 'embeddings.0'],
            'not base64' => [['embeddings' => [str_repeat('*', 1024)]], 'embeddings.0'],
            'base64 with blanks' => [['embeddings' => [chunk_split(self::shot(), 76, "\n")]], 'embeddings.0'],
            'not a text' => [['embeddings' => [[0.1, 0.2]]], 'embeddings.0'],
        ];
        foreach ($cases as $name => [$change, $field]) {
            $this->enrol(array_filter(array_replace($good, $change), static fn ($v) => $v !== null))
                ->assertStatus(422)->assertJsonValidationErrors($field);
            $this->assertSame(0, MemberFace::query()->count(), $name);
        }
    }

    public function test_a_face_of_another_model_is_refused_as_such_whatever_its_embeddings(): void
    {
        foreach ([[self::shot(1, 128)], [self::shot()]] as $embeddings) {
            $this->enrol(['consent' => true, 'model' => 'mobilefacenet-128-v1', 'embeddings' => $embeddings])
                ->assertStatus(422)->assertJsonPath('code', 'face_model_mismatch');
        }
        $this->assertSame(0, MemberFace::query()->count());
    }

    public function test_removing_the_face_and_moving_the_member_to_the_bin_both_forget_it(): void
    {
        $body = ['consent' => true, 'model' => self::MODEL, 'embeddings' => [self::shot()]];
        $this->enrol($body)->assertOk();
        $this->send('DELETE', "/members/{$this->member->id}/face")->assertOk()
            ->assertExactJson(['data' => ['enrolled' => false, 'enrolled_at' => null]]);
        $this->assertSame(0, MemberFace::query()->count());
        $this->send('GET', "/members/{$this->member->id}")->assertOk()->assertJsonPath('data.face', ['enrolled' => false, 'enrolled_at' => null]);
        // Removing it again changes nothing.
        $this->send('DELETE', "/members/{$this->member->id}/face")->assertOk()->assertJsonPath('data.enrolled', false);

        $this->enrol($body)->assertOk();
        $this->send('DELETE', "/members/{$this->member->id}")->assertOk();
        $this->assertSame(0, MemberFace::query()->count(), 'a binned member keeps no face');
        $this->send('POST', '/member-bin/restore', ['ids' => [$this->member->id]])->assertOk();
        $this->send('GET', "/members/{$this->member->id}")->assertOk()->assertJsonPath('data.face.enrolled', false);
    }

    public function test_faces_need_the_members_ability_and_a_listed_member_of_the_gym(): void
    {
        $tokens = Accounts::staffTokens($this->gym);
        $body = ['consent' => true, 'model' => self::MODEL, 'embeddings' => [self::shot()]];
        $neighbour = Member::factory()->gym(Accounts::gym(Accounts::user(), 'owner', 'Other'))->create();
        $binned = Member::factory()->gym($this->gym)->binned()->create();
        $path = "/api/v1/gyms/{$this->gym->id}/members/{$this->member->id}/face";

        foreach (['PUT', 'DELETE'] as $method) {
            $this->json($method, $path, $body, Accounts::bearer($tokens['trainer']))->assertStatus(403);
            $this->json($method, $path, $body, Accounts::bearer($tokens['another gym\'s owner']))->assertStatus(404);
            foreach ([$neighbour, $binned] as $member) {
                $this->send($method, "/members/{$member->id}/face", $body)->assertStatus(404)->assertJsonPath('code', 'not_found');
            }
        }
        $this->assertSame(0, MemberFace::query()->count());
        $this->json('PUT', $path, $body, Accounts::bearer($tokens['receptionist']))->assertOk();
    }
}

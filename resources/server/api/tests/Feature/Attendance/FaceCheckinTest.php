<?php

namespace Tests\Feature\Attendance;

use App\Models\Checkin;
use App\Models\Member;
use App\Models\MemberFace;
use App\Models\Membership;
use Illuminate\Foundation\Testing\RefreshDatabase;
use Tests\Support\SignsInGymOwner;
use Tests\TestCase;

/** POST /attendance/face: a face recognised at the desk checks the member in only where face check-in applies. */
class FaceCheckinTest extends TestCase
{
    use RefreshDatabase;
    use SignsInGymOwner;

    protected function setUp(): void
    {
        parent::setUp();
        $this->openGymAsOwner();
    }

    public function test_a_face_checks_in_only_a_member_with_a_saved_face_while_the_gym_allows_it(): void
    {
        $cases = [
            'face check-in off' => [false, true, 'face_checkin_disabled'],
            'no saved face' => [true, false, 'no_face_template'],
            'off and no face' => [false, false, 'face_checkin_disabled'],
            'on, with a face' => [true, true, null],
        ];
        foreach ($cases as $name => [$allowed, $enrolled, $reason]) {
            $this->gym->forceFill(['allow_face_checkin' => $allowed])->save();
            $member = Member::factory()->gym($this->gym)->create(['full_name' => 'Amine']);
            Membership::factory()->member($member)->create();
            if ($enrolled) {
                MemberFace::factory()->member($member)->create();
            }

            $answer = $this->send('POST', '/attendance/face', ['gym_member_id' => $member->id, 'score' => 0.91], ['Accept-Language' => 'en']);

            $visits = Checkin::query()->where('gym_member_id', $member->id)->get();
            if ($reason === null) {
                $answer->assertOk()->assertJsonPath('data.status', 'granted');
                $this->assertSame(['face'], $visits->pluck('method')->all(), $name);
            } else {
                $answer->assertStatus(422)->assertJsonPath('code', 'checkin_denied')
                    ->assertJsonPath('data.reason', $reason)->assertJsonPath('data.status', 'denied');
                $this->assertCount(0, $visits, $name);
            }
        }
    }

    public function test_a_refusal_names_the_member_and_says_why_in_the_callers_language(): void
    {
        $member = Member::factory()->gym($this->gym)->create(['full_name' => 'Amine']);
        Membership::factory()->member($member)->create();

        $this->send('POST', '/attendance/face', ['gym_member_id' => $member->id], ['Accept-Language' => 'fr'])->assertStatus(422)
            ->assertJsonPath('message', "Ce membre n'a pas enregistré son visage.")
            ->assertJsonPath('data.member.full_name', 'Amine');

        $this->gym->forceFill(['allow_face_checkin' => false])->save();
        $this->send('POST', '/attendance/face', ['gym_member_id' => $member->id], ['Accept-Language' => 'en'])->assertStatus(422)
            ->assertJsonPath('message', 'Face check-in is turned off for this gym.');
    }
}

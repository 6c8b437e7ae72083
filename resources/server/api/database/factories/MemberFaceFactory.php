<?php

namespace Database\Factories;

use App\Models\Member;
use App\Models\MemberFace;
use App\Services\Desk\FaceTemplates;
use App\Services\Members\MemberFaces;
use Illuminate\Database\Eloquent\Factories\Factory;
use Illuminate\Support\Carbon;

/** Saved faces for tests (three random embeddings); name the member with ->member($m). */
class MemberFaceFactory extends Factory
{
    protected $model = MemberFace::class;

    public function definition(): array
    {
        $shot = fn (): string => MemberFaces::encode(array_map(fn (): float => $this->faker->randomFloat(6, -1, 1), range(1, MemberFaces::LENGTH)));

        return [
            'model' => FaceTemplates::MODEL,
            'embeddings' => [$shot(), $shot(), $shot()],
            'consent_at' => Carbon::now(),
            'enrolled_at' => Carbon::now(),
        ];
    }

    public function member(Member $member): static
    {
        return $this->state(['gym_id' => $member->gym_id, 'gym_member_id' => $member->id]);
    }
}

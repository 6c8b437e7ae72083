<?php

namespace Database\Factories;

use App\Models\Gym;
use App\Models\Member;
use Illuminate\Database\Eloquent\Factories\Factory;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;

/**
 * Members for tests; name the gym with ->gym($gym). Numbers follow the
 * gym's highest number unless given.
 */
class MemberFactory extends Factory
{
    protected $model = Member::class;

    public function definition(): array
    {
        return [
            'full_name' => $this->faker->name(),
            'phone' => '+2135' . $this->faker->numerify('########'),
            'card_code' => Member::newCardCode(),
            'status' => 'active',
            'joined_at' => Carbon::now(),
        ];
    }

    public function configure(): static
    {
        return $this->afterMaking(static function (Member $member): void {
            if ($member->member_number === null && $member->gym_id !== null) {
                $member->member_number = 1 + (int) DB::table('gym_members')->where('gym_id', $member->gym_id)->max('member_number');
            }
        });
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }

    /** In the bin since now, for the gym's bin days (7 unless given). */
    public function binned(int $days = 7): static
    {
        return $this->state(fn () => ['deleted_at' => Carbon::now(), 'purge_at' => Carbon::now()->addDays($days)]);
    }
}

<?php

namespace Database\Factories;

use App\Models\Announcement;
use App\Models\Gym;
use Illuminate\Database\Eloquent\Factories\Factory;

/** Posts for tests; name the gym with ->gym($gym). */
class AnnouncementFactory extends Factory
{
    protected $model = Announcement::class;

    public function definition(): array
    {
        return ['title' => null, 'body' => 'Open on Friday afternoon.', 'type' => 'info', 'image' => null, 'is_active' => true, 'send_notification' => false];
    }

    public function gym(Gym $gym): static
    {
        return $this->state(['gym_id' => $gym->id]);
    }
}

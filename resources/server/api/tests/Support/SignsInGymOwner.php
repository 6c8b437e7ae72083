<?php

namespace Tests\Support;

use App\Models\Gym;
use App\Models\User;
use Database\Seeders\RolesAndPermissionsSeeder;
use Illuminate\Testing\TestResponse;

/**
 * For feature tests that act as the owner of one gym: the roles seeded, the
 * gym, the owner's token, and requests to the gym's routes sent with it.
 */
trait SignsInGymOwner
{
    protected Gym $gym;

    protected string $token;

    /** Seeds the roles and makes the gym with its owner signed in; answers the owner. */
    protected function openGymAsOwner(array $owner = []): User
    {
        $this->seed(RolesAndPermissionsSeeder::class);
        $user = Accounts::user($owner);
        $this->gym = Accounts::gym($user, 'owner');
        $this->token = Accounts::token($user);

        return $user;
    }

    /** @return array<string, string> the owner's Authorization header */
    protected function bearer(): array
    {
        return Accounts::bearer($this->token);
    }

    /** A request to one of the gym's routes ($path after /gyms/{gym}) as the owner. */
    protected function send(string $method, string $path, array $body = [], array $headers = []): TestResponse
    {
        return $this->json($method, "/api/v1/gyms/{$this->gym->id}$path", $body, $this->bearer() + $headers);
    }
}

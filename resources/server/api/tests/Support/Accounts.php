<?php

namespace Tests\Support;

use App\Models\ApiToken;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\User;
use Illuminate\Support\Facades\Hash;

/** Accounts, gyms and tokens made directly in the database for tests. */
final class Accounts
{
    public const PASSWORD = 'correct horse';

    private static int $serial = 0;

    /** @param array<string, mixed> $attributes */
    public static function user(array $attributes = []): User
    {
        $n = ++self::$serial;
        $user = new User(array_merge([
            'name' => "User $n",
            'phone' => sprintf('0555%06d', $n),
            'email' => "user$n@example.test",
        ], $attributes));
        $user->password = Hash::make(self::PASSWORD);
        $user->is_banned = (bool) ($attributes['is_banned'] ?? false);
        $user->save();

        return $user;
    }

    public static function gym(User $member, string $role, string $name = 'Iron Gym'): Gym
    {
        $gym = Gym::query()->create(['name' => $name, 'code' => Gym::newCode(), 'wilaya' => 'Alger']);
        GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $member->id, 'role' => $role]);

        return $gym;
    }

    public static function token(User $user, string $name = 'Tarvo Desktop'): string
    {
        return ApiToken::issue($user, $name)[0];
    }

    /**
     * A token for a member of the gym's staff in each role, and one for the
     * owner of another gym, keyed 'owner', 'manager', 'receptionist',
     * 'trainer' and 'another gym\'s owner'.
     *
     * @return array<string, string>
     */
    public static function staffTokens(Gym $gym): array
    {
        $tokens = [];
        foreach (['owner', 'manager', 'receptionist', 'trainer'] as $role) {
            $user = self::user();
            GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $user->id, 'role' => $role]);
            $tokens[$role] = self::token($user);
        }
        $outsider = self::user();
        self::gym($outsider, 'owner', 'Their own gym');
        $tokens['another gym\'s owner'] = self::token($outsider);

        return $tokens;
    }

    /** @return array<string, string> */
    public static function bearer(string $token): array
    {
        return ['Authorization' => 'Bearer ' . $token];
    }
}

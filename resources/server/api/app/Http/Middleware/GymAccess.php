<?php

namespace App\Http\Middleware;

use App\Auth\Abilities;
use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\GymStaff;
use Closure;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/**
 * Guards the routes under /gyms/{gym}: the signed-in user must be on the
 * gym's staff, and their role must grant one of the abilities named in the
 * route's middleware ("gym:manage_members" or "gym:manage_plans,manage_members";
 * plain "gym" lets any staff member through). The gym and the user's staff
 * entry are then on the request (GymAccess::gym($request), ::staff($request)).
 *
 * A gym the user is not staff of is answered 404, as if it did not exist; a
 * missing ability 403. The page hides what a role cannot do, but this is
 * the check that counts.
 */
class GymAccess
{
    private const GYM = 'tarvo.gym';

    private const STAFF = 'tarvo.gym_staff';

    private const ABILITIES = 'tarvo.gym_abilities';

    public function __construct(private Abilities $abilities)
    {
    }

    public function handle(Request $request, Closure $next, string ...$needs): Response
    {
        $user = $request->user();
        $id = $request->route('gym');
        if ($user === null || ! is_string($id) && ! is_int($id) || ! ctype_digit((string) $id)) {
            throw self::notFound();
        }

        $staff = GymStaff::query()->where('gym_id', (int) $id)->where('user_id', $user->id)->first();
        $gym = $staff !== null ? Gym::query()->find($staff->gym_id) : null;
        if ($staff === null || $gym === null) {
            throw self::notFound();
        }

        $granted = $this->abilities->of($staff->role);
        if ($needs !== [] && array_intersect($needs, $granted) === []) {
            throw new ApiException(403, 'forbidden', __('messages.gym.forbidden'));
        }

        $request->attributes->set(self::GYM, $gym);
        $request->attributes->set(self::STAFF, $staff);
        $request->attributes->set(self::ABILITIES, $granted);

        return $next($request);
    }

    public static function gym(Request $request): Gym
    {
        return $request->attributes->get(self::GYM);
    }

    public static function staff(Request $request): GymStaff
    {
        return $request->attributes->get(self::STAFF);
    }

    /** Whether the user's role in the request's gym grants the ability. */
    public static function can(Request $request, string $ability): bool
    {
        return in_array($ability, $request->attributes->get(self::ABILITIES, []), true);
    }

    private static function notFound(): ApiException
    {
        return new ApiException(404, 'not_found', __('messages.gym.not_found'));
    }
}

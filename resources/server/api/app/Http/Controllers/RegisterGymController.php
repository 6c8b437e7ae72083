<?php

namespace App\Http\Controllers;

use App\Auth\AccountLimits;
use App\Auth\Authenticator;
use App\Http\Requests\RegisterGymRequest;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\User;
use Illuminate\Contracts\Auth\Factory as AuthFactory;
use Illuminate\Contracts\Hashing\Hasher;
use Illuminate\Http\JsonResponse;

/**
 * POST /auth/register-gym: creates an account and a gym that it owns,
 * answering 201 {data: {user, gym}}. A browser page's request also signs
 * its session in; other clients sign in afterwards. Registration on a gym's
 * PC that holds its gym is closed (App\Http\Middleware\
 * EnsureRegistrationOpen); each valid form uses one of the client's
 * registrations (App\Auth\AccountLimits).
 */
class RegisterGymController
{
    public function __construct(private AuthFactory $auth, private Hasher $hasher, private AccountLimits $limits)
    {
    }

    public function __invoke(RegisterGymRequest $request): JsonResponse
    {
        $data = $request->validated();
        $this->limits->registration($request);

        $user = new User([
            'name' => $data['name'],
            'phone' => $data['phone'],
            'email' => $data['email'] ?? null,
            'locale' => $data['locale'] ?? null,
        ]);
        $user->password = $this->hasher->make($data['password']);
        $user->save();

        $gym = Gym::query()->create([
            'name' => $data['gym']['name'],
            'code' => Gym::newCode(),
            'wilaya' => $data['gym']['wilaya'],
            'city' => $data['gym']['city'] ?? null,
            'address' => $data['gym']['address'] ?? null,
            'phone' => $data['gym']['phone'] ?? null,
        ]);
        GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $user->id, 'role' => 'owner']);

        if ($request->hasSession()) {
            $this->auth->guard('web')->login($user);
            $request->session()->regenerate();
            Authenticator::bindSession($request, $user);
        }

        return response()->json(['data' => ['user' => $user->toApi(), 'gym' => $gym->toApi()]], 201);
    }
}

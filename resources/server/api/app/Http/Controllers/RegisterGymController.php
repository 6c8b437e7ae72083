<?php

namespace App\Http\Controllers;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\User;
use Illuminate\Contracts\Auth\Factory as AuthFactory;
use Illuminate\Contracts\Hashing\Hasher;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;
use Illuminate\Validation\Rule;

/**
 * POST /auth/register-gym: creates an account and a gym that it owns,
 * answering 201 {data: {user, gym}}. A browser page's request also signs
 * its session in; other clients sign in afterwards. A gym's PC serves one
 * gym: once it holds a gym, registration there is closed.
 */
class RegisterGymController
{
    public function __construct(private AuthFactory $auth, private Hasher $hasher)
    {
    }

    public function __invoke(Request $request): JsonResponse
    {
        if (config('tarvo.server') === 'gym-pc' && Gym::query()->exists()) {
            throw new ApiException(403, 'registration_closed', 'This server already serves its gym. Register a new gym on Tarvo online.');
        }

        AuthController::normaliseContact($request);
        $data = $request->validate([
            'name' => 'required|string|min:2|max:255',
            'phone' => ['required', 'string', AuthController::phoneRule(), 'unique:users,phone'],
            'email' => 'nullable|email|max:255|unique:users,email',
            'password' => 'required|string|min:8|max:1024|confirmed',
            'locale' => ['nullable', Rule::in(AuthController::LOCALES)],
            'gym' => 'required|array',
            'gym.name' => 'required|string|min:2|max:255',
            'gym.wilaya' => 'required|string|max:100',
            'gym.city' => 'nullable|string|max:255',
            'gym.address' => 'nullable|string|max:255',
            'gym.phone' => ['nullable', 'string', AuthController::phoneRule()],
        ]);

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
        }

        return response()->json(['data' => ['user' => $user->toApi(), 'gym' => $gym->toApi()]], 201);
    }
}

<?php

namespace App\Http\Controllers;

use App\Auth\Authenticator;
use App\Auth\Credentials;
use App\Exceptions\ApiException;
use App\Http\Middleware\EnsureIdempotency;
use App\Http\Requests\SignInRequest;
use App\Http\Requests\UpdateProfileRequest;
use App\Models\ApiToken;
use App\Models\User;
use App\Support\Phone;
use Illuminate\Contracts\Auth\Factory as AuthFactory;
use Illuminate\Contracts\Hashing\Hasher;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;
use Illuminate\Support\Arr;
use Illuminate\Support\Str;
use Illuminate\Validation\ValidationException;

/**
 * Signing in and out and the signed-in user's own account:
 *
 * - POST /auth/login {login, password, device_name}: a bearer token for a
 *   desktop or app client, {data: {user, token}}; the token is shown only
 *   in this answer.
 * - POST /auth/session {login, password, remember}: signs the browser
 *   session in, {data: {user}}; only for the browser page's requests.
 * - POST /auth/logout: revokes the request's token and ends its session,
 *   {data: null}; signed out already is no error.
 * - GET /auth/me: {data: user}.
 * - PUT /auth/profile: changes the given fields of the account, {data: user};
 *   a new password needs the current one and signs the other devices out:
 *   their tokens and browser sessions, not the request's own.
 */
class AuthController
{
    public const LOCALES = ['fr', 'ar', 'en'];

    public function __construct(private Credentials $credentials, private AuthFactory $auth, private Hasher $hasher)
    {
    }

    public function login(SignInRequest $request): JsonResponse
    {
        EnsureIdempotency::withoutReplay($request);
        $data = $request->validated();
        $user = $this->credentials->check($request, $data['login'], $data['password']);
        [$token] = ApiToken::issue($user, $data['device_name'] ?? 'API', config('tarvo.token_ttl_days'));

        return response()->json(['data' => ['user' => $user->toApi(), 'token' => $token]]);
    }

    public function session(SignInRequest $request): JsonResponse
    {
        EnsureIdempotency::withoutReplay($request);
        if (! $request->hasSession()) {
            throw new ApiException(400, 'session_unavailable', __('auth.session_unavailable'));
        }
        $data = $request->validated();
        $user = $this->credentials->check($request, $data['login'], $data['password']);
        $this->auth->guard('web')->login($user, (bool) ($data['remember'] ?? false));
        $request->session()->regenerate();
        Authenticator::bindSession($request, $user);

        return response()->json(['data' => ['user' => $user->toApi()]]);
    }

    public function logout(Request $request): JsonResponse
    {
        $request->user();
        $token = $request->attributes->get(Authenticator::TOKEN_ATTRIBUTE);
        if ($token instanceof ApiToken) {
            $token->delete();
        }
        if ($request->hasSession()) {
            $this->auth->guard('web')->logout();
            $request->session()->invalidate();
            $request->session()->regenerateToken();
        }

        return response()->json(['data' => null]);
    }

    public function me(Request $request): JsonResponse
    {
        return response()->json(['data' => $request->user()->toApi()]);
    }

    public function updateProfile(UpdateProfileRequest $request): JsonResponse
    {
        /** @var User $user */
        $user = $request->user();
        $data = $request->validated();

        if (isset($data['password'])) {
            if (! $this->hasher->check((string) ($data['current_password'] ?? ''), $user->password)) {
                throw ValidationException::withMessages(['current_password' => [__('auth.current_password')]]);
            }
            $user->password = $this->hasher->make($data['password']);
            $user->setRememberToken(Str::random(60));
            $current = $request->attributes->get(Authenticator::TOKEN_ATTRIBUTE);
            $user->apiTokens()
                ->when($current instanceof ApiToken, fn ($query) => $query->whereKeyNot($current->id))
                ->delete();
        }
        $user->fill(Arr::only($data, ['name', 'phone', 'email', 'locale']))->save();
        if (isset($data['password'])) {
            // Other browser sessions still hold the old password's fingerprint.
            Authenticator::bindSession($request, $user);
        }

        return response()->json(['data' => $user->toApi()]);
    }

    /** Puts the request's phone numbers in stored form and its e-mail address in lower case. */
    public static function normaliseContact(Request $request): void
    {
        if (is_string($phone = $request->input('phone'))) {
            $request->merge(['phone' => Phone::normalise($phone)]);
        }
        $gym = $request->input('gym');
        if (is_array($gym) && is_string($gym['phone'] ?? null)) {
            $gym['phone'] = Phone::normalise($gym['phone']);
            $request->merge(['gym' => $gym]);
        }
        if (is_string($email = $request->input('email'))) {
            $request->merge(['email' => mb_strtolower(trim($email))]);
        }
    }

    public static function phoneRule(): \Closure
    {
        return static function (string $attribute, mixed $value, \Closure $fail): void {
            if (! is_string($value) || ! Phone::isValid($value)) {
                $fail(__('validation.phone'));
            }
        };
    }

    /**
     * The account's phone number and e-mail address that the request would
     * check for another account (normalised already), by field; a phone
     * number of the wrong form is checked against nothing.
     *
     * @return array<string, string>
     */
    public static function lookedUp(Request $request): array
    {
        $phone = $request->input('phone');
        $email = $request->input('email');

        return array_filter([
            'phone' => is_string($phone) && Phone::isValid($phone) ? $phone : null,
            'email' => is_string($email) && str_contains($email, '@') ? $email : null,
        ]);
    }
}

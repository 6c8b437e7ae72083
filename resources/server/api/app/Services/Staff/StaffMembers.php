<?php

namespace App\Services\Staff;

use App\Auth\Credentials;
use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\GymStaff;
use App\Models\User;
use App\Services\Admin\SuperAdmins;
use App\Support\Phone;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Hash;
use Illuminate\Validation\ValidationException;

/**
 * Adds people to a gym's staff, changes their role and removes them. The
 * actor is the signed-in user with their own staff entry in the gym (the
 * route lets only holders of manage_staff in). The rules, whatever the
 * page offers:
 *
 * - the roles that can be given are ASSIGNABLE; nobody gives or takes the
 *   "owner" role, and nobody changes or removes the owner's entry;
 * - nobody changes or removes their own entry;
 * - only the gym's owner or a platform administrator (SuperAdmins) gives
 *   the manager role, changes a manager's role or removes a manager.
 *
 * Refusals are 403 with a `code`: "staff_owner_locked", "staff_self_locked"
 * or "staff_forbidden".
 *
 * Adding takes a login, a phone number (stored form, as at sign-in) or an
 * e-mail address. An existing account is added, unless it is on the
 * gym's staff already (field error on `login`). Without an account, a name
 * and a password (validated by the request) create one with the login as
 * its phone or e-mail; without them the answer is 422
 * "staff_account_details_required". The password of an existing account is
 * never changed here.
 */
final class StaffMembers
{
    public const ASSIGNABLE = ['manager', 'receptionist', 'trainer'];

    public const OWNER = 'owner';

    public const MANAGER = 'manager';

    /**
     * @param  array{login: string, role: string, name?: ?string, password?: ?string}  $body
     */
    public function add(Gym $gym, GymStaff $actor, User $actorUser, array $body): GymStaff
    {
        $role = (string) $body['role'];
        $this->mayGive($actor, $actorUser, $role);
        $login = Credentials::normaliseLogin((string) $body['login']);
        $byEmail = str_contains($login, '@');

        return DB::transaction(function () use ($gym, $body, $role, $login, $byEmail): GymStaff {
            $user = $login === '' ? null : User::query()->where($byEmail ? 'email' : 'phone', $login)->first();
            if ($user === null) {
                $user = $this->newAccount($login, $byEmail, $body);
            } elseif (GymStaff::query()->where('gym_id', $gym->id)->where('user_id', $user->id)->exists()) {
                throw ValidationException::withMessages(['login' => [__('staff.already_staff')]]);
            }

            return GymStaff::query()->create(['gym_id' => $gym->id, 'user_id' => $user->id, 'role' => $role])->load('user');
        });
    }

    public function changeRole(GymStaff $actor, User $actorUser, GymStaff $entry, string $role): GymStaff
    {
        $this->mayChange($actor, $actorUser, $entry);
        $this->mayGive($actor, $actorUser, $role);
        if ($entry->role !== $role) {
            $entry->forceFill(['role' => $role])->save();
        }

        return $entry->load('user');
    }

    public function remove(GymStaff $actor, User $actorUser, GymStaff $entry): void
    {
        $this->mayChange($actor, $actorUser, $entry);
        $entry->delete();
    }

    /** Whether the actor may give, change and remove the manager role. */
    public static function managesManagers(GymStaff $actor, User $actorUser): bool
    {
        return $actor->role === self::OWNER || SuperAdmins::is($actorUser);
    }

    private function mayGive(GymStaff $actor, User $actorUser, string $role): void
    {
        if ($role === self::OWNER) {
            throw self::refused('staff_owner_locked', 'staff.owner_locked');
        }
        if (! in_array($role, self::ASSIGNABLE, true)) {
            throw ValidationException::withMessages(['role' => [__('staff.unknown_role')]]);
        }
        if ($role === self::MANAGER && ! self::managesManagers($actor, $actorUser)) {
            throw self::refused('staff_forbidden', 'staff.managers_only_owner');
        }
    }

    private function mayChange(GymStaff $actor, User $actorUser, GymStaff $entry): void
    {
        if ($entry->role === self::OWNER) {
            throw self::refused('staff_owner_locked', 'staff.owner_locked');
        }
        if ($entry->id === $actor->id || $entry->user_id === $actorUser->id) {
            throw self::refused('staff_self_locked', 'staff.self_locked');
        }
        if ($entry->role === self::MANAGER && ! self::managesManagers($actor, $actorUser)) {
            throw self::refused('staff_forbidden', 'staff.managers_only_owner');
        }
    }

    /** @param array{name?: ?string, password?: ?string} $body */
    private function newAccount(string $login, bool $byEmail, array $body): User
    {
        $name = trim((string) ($body['name'] ?? ''));
        $password = (string) ($body['password'] ?? '');
        if ($name === '' || $password === '') {
            $errors = [];
            // The page asks for both at once; a half-filled form names what is missing.
            if ($name !== '' || $password !== '') {
                $errors[$name === '' ? 'name' : 'password'] = [__('staff.account_field_required')];
            }

            throw new ApiException(422, 'staff_account_details_required', __('staff.account_details_required'), $errors);
        }
        $valid = $byEmail ? filter_var($login, FILTER_VALIDATE_EMAIL) !== false : Phone::isValid($login);
        if (! $valid) {
            throw ValidationException::withMessages(['login' => [__('staff.login_invalid')]]);
        }

        $user = new User(['name' => $name, $byEmail ? 'email' : 'phone' => $login]);
        $user->password = Hash::make($password);
        $user->save();

        return $user;
    }

    private static function refused(string $code, string $message): ApiException
    {
        return new ApiException(403, $code, __($message));
    }
}

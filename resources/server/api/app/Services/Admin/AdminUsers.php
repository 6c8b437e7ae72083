<?php

namespace App\Services\Admin;

use App\Exceptions\ApiException;
use App\Models\User;
use App\Support\Like;
use App\Support\Phone;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Collection;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * The platform's accounts for its administrators: newest first, PER_PAGE
 * a page, searched in name, e-mail and phone (the phone also as the typed
 * text in stored form, so "0555 12" finds 0555123456). A row is {id, name,
 * avatar, email, phone, roles (the platform role names), is_banned}.
 *
 * Banning signs the account out everywhere: its api tokens are deleted and
 * its remember-me token renewed; its browser sessions are refused from
 * their next request on (App\Auth\Authenticator turns banned users away).
 * A platform administrator cannot be banned. Unbanning only clears the flag.
 */
final class AdminUsers
{
    public const PER_PAGE = 20;

    /** @param array{search?: ?string, page?: ?int} $filters */
    public function page(array $filters): array
    {
        $query = DB::table('users');
        $search = mb_strtolower(trim((string) ($filters['search'] ?? '')));
        if ($search !== '') {
            $phone = Phone::normalise($search);
            $query->where(static function (Builder $w) use ($search, $phone): void {
                Like::where($w, 'lower(name)', $search);
                Like::where($w, 'lower(email)', $search, or: true);
                Like::where($w, 'phone', $search, or: true);
                if ($phone !== '' && $phone !== $search) {
                    Like::where($w, 'phone', $phone, or: true);
                }
            });
        }

        return NewestFirst::page($query, User::class, $filters['page'] ?? null, self::PER_PAGE, fn (Collection $users): array => $this->rows($users));
    }

    /** Bans or unbans the account; answers its row. */
    public function toggleBan(int $id): array
    {
        $user = User::query()->find($id);
        if ($user === null) {
            throw new ApiException(404, 'not_found', __('admin.user_not_found'));
        }
        if (! $user->is_banned && SuperAdmins::is($user)) {
            throw new ApiException(403, 'super_admin_unbannable', __('admin.super_admin_unbannable'));
        }

        DB::transaction(static function () use ($user): void {
            if ($user->is_banned) {
                $user->forceFill(['is_banned' => false])->save();

                return;
            }
            $user->forceFill(['is_banned' => true]);
            $user->setRememberToken(Str::random(60));
            $user->save();
            $user->apiTokens()->delete();
        });

        return $this->rows(collect([$user]))[0];
    }

    /**
     * @param  Collection<int, User>  $users
     * @return list<array<string, mixed>>
     */
    private function rows(Collection $users): array
    {
        $roles = DB::table('role_user')->join('roles', 'roles.id', '=', 'role_user.role_id')
            ->whereIn('role_user.user_id', $users->pluck('id')->all())
            ->orderBy('roles.name')->get(['role_user.user_id', 'roles.name'])
            ->groupBy('user_id');

        return $users->map(static fn (User $user): array => [
            'id' => $user->id,
            'name' => $user->name,
            'avatar' => $user->avatar !== null ? asset('storage/' . $user->avatar) : null,
            'email' => $user->email,
            'phone' => $user->phone,
            'roles' => isset($roles[$user->id]) ? $roles[$user->id]->pluck('name')->values()->all() : [],
            'is_banned' => (bool) $user->is_banned,
        ])->values()->all();
    }
}

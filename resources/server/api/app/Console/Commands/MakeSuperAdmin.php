<?php

namespace App\Console\Commands;

use App\Auth\Credentials;
use App\Models\User;
use App\Services\Admin\SuperAdmins;
use Illuminate\Console\Command;

/**
 * Makes an account a platform administrator: found by its phone number
 * (in any form sign-in accepts) or e-mail address. Running it again for
 * the same account changes nothing.
 */
class MakeSuperAdmin extends Command
{
    protected $signature = 'tarvo:make-super-admin {login : the phone number or e-mail address of the account}';

    protected $description = 'Give an account the platform administrator role';

    public function handle(): int
    {
        $login = Credentials::normaliseLogin((string) $this->argument('login'));
        $user = $login === '' ? null : User::query()->where(str_contains($login, '@') ? 'email' : 'phone', $login)->first();
        if ($user === null) {
            $this->error("No account has the login \"$login\".");

            return self::FAILURE;
        }

        $label = "{$user->name} (#{$user->id})";
        if (SuperAdmins::grant($user)) {
            $this->info("$label is now a platform administrator.");
        } else {
            $this->line("$label was already a platform administrator.");
        }

        return self::SUCCESS;
    }
}

<?php

namespace App\Console\Commands;

use App\Services\Members\MembershipExpiry;
use Illuminate\Console\Command;

/** Marks expired, in every gym, the active memberships whose last day has passed there (run hourly). */
class ExpireMemberships extends Command
{
    protected $signature = 'memberships:expire';

    protected $description = 'Mark expired the active memberships whose last day has passed in their gym';

    public function handle(MembershipExpiry $expiry): int
    {
        $count = $expiry->expireAll();
        $this->line("Marked expired: $count");

        return self::SUCCESS;
    }
}

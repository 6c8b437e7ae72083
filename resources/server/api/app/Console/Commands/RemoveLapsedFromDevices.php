<?php

namespace App\Console\Commands;

use App\Services\Devices\LapsedRemovals;
use Illuminate\Console\Command;

/** Removes from the fingerprint terminals the members whose memberships lapsed long enough ago (run daily). */
class RemoveLapsedFromDevices extends Command
{
    protected $signature = 'devices:remove-lapsed';

    protected $description = 'Remove from the fingerprint terminals the members whose memberships lapsed';

    public function handle(LapsedRemovals $removals): int
    {
        $this->line('Removals queued: ' . $removals->run());

        return self::SUCCESS;
    }
}

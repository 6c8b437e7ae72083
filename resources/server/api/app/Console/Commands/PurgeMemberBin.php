<?php

namespace App\Console\Commands;

use App\Services\Members\MemberBin;
use Illuminate\Console\Command;

/** Deletes for good, in every gym, the members whose time in the bin is up (run hourly). */
class PurgeMemberBin extends Command
{
    protected $signature = 'members:purge-bin';

    protected $description = 'Delete for good the members whose time in the bin is up';

    public function handle(MemberBin $bin): int
    {
        $count = $bin->purge();
        $this->line("Deleted for good: $count");

        return self::SUCCESS;
    }
}

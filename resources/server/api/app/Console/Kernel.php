<?php

namespace App\Console;

use App\Jobs\RecordHeartbeat;
use App\Http\Middleware\EnsureIdempotency;
use App\Models\ApiToken;
use Illuminate\Console\Scheduling\Schedule;
use Illuminate\Foundation\Console\Kernel as ConsoleKernel;

class Kernel extends ConsoleKernel
{
    protected function schedule(Schedule $schedule): void
    {
        $schedule->job(new RecordHeartbeat())->everyMinute();

        $schedule->command('queue:prune-failed', ['--hours' => 24 * 30])->daily();

        // Members whose time in the bin is up are deleted for good.
        $schedule->command('members:purge-bin')->hourly()->withoutOverlapping();

        // Active memberships whose last day has passed in their gym are marked expired.
        $schedule->command('memberships:expire')->hourly()->withoutOverlapping();

        // Members whose memberships lapsed long enough ago are removed from the fingerprint terminals.
        $schedule->command('devices:remove-lapsed')->dailyAt('03:30')->withoutOverlapping();

        $schedule->call(static function (): void {
            EnsureIdempotency::prune();
            ApiToken::pruneExpired();
        })->name('prune-keys-and-tokens')->daily();
    }

    protected function commands(): void
    {
        $this->load(__DIR__ . '/Commands');
    }
}

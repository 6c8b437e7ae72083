<?php

namespace App\Jobs;

use Illuminate\Bus\Queueable;
use Illuminate\Contracts\Cache\Repository;
use Illuminate\Contracts\Queue\ShouldQueue;
use Illuminate\Foundation\Bus\Dispatchable;
use Illuminate\Queue\InteractsWithQueue;

/**
 * Queued by the scheduler every minute; when a queue worker runs it, it
 * stores the time (milliseconds since 1970) under CACHE_KEY. A recent value
 * shows that both the scheduler and the queue worker are alive.
 */
class RecordHeartbeat implements ShouldQueue
{
    use Dispatchable;
    use InteractsWithQueue;
    use Queueable;

    public const CACHE_KEY = 'tarvo:heartbeat';

    public function handle(Repository $cache): void
    {
        $cache->forever(self::CACHE_KEY, (int) floor(microtime(true) * 1000));
    }
}

<?php

namespace App\Jobs;

use App\Models\Announcement;
use App\Models\Gym;
use Illuminate\Bus\Queueable;
use Illuminate\Contracts\Queue\ShouldQueue;
use Illuminate\Foundation\Bus\Dispatchable;
use Illuminate\Queue\InteractsWithQueue;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * Notifies the members of a gym of one of its posts: records the
 * notification (gym_notifications, addressed to the gym's members who have
 * linked the phone app, outside the bin) and marks the post notified. The
 * members' app collects its notifications from those rows.
 *
 * Queued when the post is made, in the same database transaction as the
 * post (on the database queue, a post that is not saved leaves no job). A
 * post deleted before the job runs, or already notified (a job run twice),
 * is not notified again.
 */
class NotifyGymMembers implements ShouldQueue
{
    use Dispatchable;
    use InteractsWithQueue;
    use Queueable;

    /** Length of the post's text that the notification carries. */
    public const BODY_LENGTH = 240;

    public function __construct(public int $announcementId)
    {
    }

    public function handle(): void
    {
        DB::transaction(function (): void {
            $post = Announcement::query()->whereKey($this->announcementId)->lockForUpdate()->first();
            if ($post === null || $post->notified_at !== null) {
                return;
            }
            $gym = Gym::query()->find($post->gym_id);
            $recipients = DB::table('gym_members')->where('gym_id', $post->gym_id)
                ->whereNotNull('user_id')->whereNull('deleted_at')->count();
            $now = Carbon::now();

            DB::table('gym_notifications')->insert([
                'gym_id' => $post->gym_id,
                'announcement_id' => $post->id,
                'title' => $post->title ?? $gym?->name,
                'body' => $post->body !== null ? Str::limit($post->body, self::BODY_LENGTH) : null,
                'recipients' => $recipients,
                'created_at' => $now,
                'updated_at' => $now,
            ]);
            $post->forceFill(['notified_at' => $now])->save();
        });
    }
}

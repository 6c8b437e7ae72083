<?php

namespace App\Services\Gym;

use App\Exceptions\ApiException;
use App\Jobs\NotifyGymMembers;
use App\Models\Announcement;
use App\Models\Gym;
use App\Services\Support\Images;
use Illuminate\Support\Collection;
use Throwable;

/**
 * The gym's posts on its page in the members' app, newest first. A post is
 * plain text (the app and the page show it as text, so nothing is escaped
 * or stripped here), with an optional photo stored under announcements/
 * and deleted with the post. A post made with send_notification is
 * notified to the members by the queued job NotifyGymMembers, once the
 * post is saved. Posts get no expiry of their own (expires_at stays null).
 */
final class Announcements
{
    public const IMAGE_DIR = 'announcements';

    /** @return Collection<int, Announcement> */
    public function list(Gym $gym): Collection
    {
        return Announcement::query()->where('gym_id', $gym->id)
            ->orderByDesc('created_at')->orderByDesc('id')->get();
    }

    /** A post of the gym, else 404 (a post of another gym too). */
    public function find(Gym $gym, mixed $id): Announcement
    {
        return (is_numeric($id) ? Announcement::query()->where('gym_id', $gym->id)->whereKey((int) $id)->first() : null)
            ?? throw new ApiException(404, 'not_found', __('gym_profile.post_not_found'));
    }

    /** Whether a text is empty once its blanks (Unicode ones too) are taken away. */
    public static function blank(mixed $text): bool
    {
        return ! is_string($text) || preg_match('/[^\s\p{Z}\x{200B}\x{FEFF}]/u', $text) !== 1;
    }

    /**
     * @param array<string, mixed> $body a valid post (App\Http\Requests\Gym\AnnouncementRequest)
     * @param ?string $image checked image bytes (Images::fromUpload), or null
     */
    public function create(Gym $gym, array $body, ?string $image, ?int $by): Announcement
    {
        $notify = filter_var($body['send_notification'] ?? false, FILTER_VALIDATE_BOOLEAN);
        $path = $image !== null ? Images::store($image, self::IMAGE_DIR) : null;
        try {
            $post = Announcement::query()->create([
                'gym_id' => $gym->id,
                'created_by' => $by,
                'title' => self::blank($body['title'] ?? null) ? null : $body['title'],
                'body' => self::blank($body['body'] ?? null) ? null : $body['body'],
                'type' => $body['type'] ?? 'info',
                'image' => $path,
                'is_active' => true,
                'send_notification' => $notify,
            ]);
        } catch (Throwable $e) {
            Images::forget($path);
            throw $e;
        }
        if ($notify) {
            NotifyGymMembers::dispatch($post->id);
        }

        return $post->refresh();
    }

    public function setActive(Announcement $post, bool $active): Announcement
    {
        $post->is_active = $active;
        $post->save();

        return $post->refresh();
    }

    public function delete(Announcement $post): void
    {
        $image = $post->image;
        $post->delete();
        if (is_string($image) && str_starts_with($image, self::IMAGE_DIR . '/')) {
            Images::forget($image);
        }
    }

    /** The post as the API answers it. */
    public static function answer(Announcement $post): array
    {
        return [
            'id' => $post->id,
            'title' => $post->title,
            'body' => $post->body,
            'type' => $post->type,
            'image' => $post->image !== null && $post->image !== '' ? asset('storage/' . $post->image) : null,
            'created_at' => $post->created_at?->toIso8601ZuluString(),
            'is_active' => (bool) $post->is_active,
            'is_expired' => $post->isExpired(),
            'notified' => $post->notified_at !== null,
            'likes_count' => (int) $post->likes_count,
        ];
    }
}

<?php

namespace App\Http\Controllers\Gym;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Gym\AnnouncementRequest;
use App\Http\Requests\Gym\UpdateAnnouncementRequest;
use App\Models\Announcement;
use App\Services\Gym\Announcements;
use App\Services\Support\Images;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The gym's posts:
 * - GET announcements: newest first;
 * - POST announcements: multipart title, body, type, `image` file and
 *   send_notification, {data: post} (201);
 * - PUT announcements/{a}: is_active, {data: post};
 * - DELETE announcements/{a}: the post and its photo, {data: null}.
 */
class AnnouncementsController
{
    public function __construct(private Announcements $posts)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->posts->list(GymAccess::gym($request))
            ->map(static fn (Announcement $post): array => Announcements::answer($post))->values()->all()]);
    }

    public function store(AnnouncementRequest $request): JsonResponse
    {
        $by = $request->user()?->getAuthIdentifier();
        $post = $this->posts->create(GymAccess::gym($request), $request->validated(), Images::optionalUpload($request, 'image'), $by === null ? null : (int) $by);

        return response()->json(['data' => Announcements::answer($post)], 201);
    }

    public function update(UpdateAnnouncementRequest $request): JsonResponse
    {
        $post = $this->posts->find(GymAccess::gym($request), $request->route('announcement'));

        return response()->json(['data' => Announcements::answer($this->posts->setActive($post, $request->boolean('is_active')))]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $this->posts->delete($this->posts->find(GymAccess::gym($request), $request->route('announcement')));

        return response()->json(['data' => null]);
    }
}

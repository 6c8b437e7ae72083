<?php

namespace App\Http\Controllers\Gym;

use App\Exceptions\ApiException;
use App\Http\Middleware\GymAccess;
use App\Http\Requests\Gym\UpdateGymProfileRequest;
use App\Services\Gym\GymProfile;
use App\Services\Support\Images;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;
use Illuminate\Http\UploadedFile;

/**
 * The gym's profile as members see it in their app:
 * - GET /gyms/{g}: {data: gym};
 * - PUT /gyms/{g}: the profile form as JSON, {data: gym};
 * - POST /gyms/{g}/update: multipart with a `logo` and/or a `cover_image`
 *   file, {data: gym}.
 */
class GymProfileController
{
    public function __construct(private GymProfile $profile)
    {
    }

    public function show(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->profile->answer(GymAccess::gym($request)->fresh())]);
    }

    public function update(UpdateGymProfileRequest $request): JsonResponse
    {
        $gym = $this->profile->update(GymAccess::gym($request), $request->validated());

        return response()->json(['data' => $this->profile->answer($gym)]);
    }

    public function images(Request $request): JsonResponse
    {
        $images = [];
        foreach (GymProfile::IMAGES as $field) {
            $file = $request->file($field);
            if ($file instanceof UploadedFile) {
                $images[$field] = Images::fromUpload($file, $field);
            } elseif ($file !== null || $request->input($field) !== null) {
                // Only a file upload is taken: a text (a URL, a data: URL) is refused.
                throw self::refusal($field, __('members.fields.photoType'));
            }
        }
        if ($images === []) {
            throw self::refusal('logo', __('gym_profile.image_required'));
        }

        return response()->json(['data' => $this->profile->answer($this->profile->replaceImages(GymAccess::gym($request), $images))]);
    }

    private static function refusal(string $field, string $message): ApiException
    {
        return new ApiException(422, 'validation_failed', __('messages.validation_failed'), [$field => [$message]]);
    }
}

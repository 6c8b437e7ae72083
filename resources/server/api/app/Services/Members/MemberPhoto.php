<?php

namespace App\Services\Members;

use App\Models\Gym;
use App\Models\Member;
use App\Services\Support\Images;
use Illuminate\Support\Facades\DB;
use Throwable;

/**
 * A member's edit that may carry a new photo (checked image bytes, see
 * Images::fromUpload). The photo is stored under members/ with a name the
 * server chooses; once the member's row holds it, the previous photo file
 * is deleted. When the edit fails, the new file is deleted and the old
 * photo stays.
 */
final class MemberPhoto
{
    public const DIR = 'members';

    public function __construct(private MemberUpdate $update)
    {
    }

    /** @param array<string, mixed> $body the validated fields */
    public function update(Gym $gym, Member $member, array $body, ?string $photo): Member
    {
        $old = $member->photo;
        $path = $photo !== null ? Images::store($photo, self::DIR) : null;
        try {
            DB::transaction(function () use ($gym, $member, $body, $path): void {
                $this->update->update($gym, $member, $body);
                if ($path !== null) {
                    $member->forceFill(['photo' => $path])->save();
                }
            });
        } catch (Throwable $e) {
            Images::forget($path);
            throw $e;
        }
        // Only files this service stored are removed.
        if ($path !== null && is_string($old) && $old !== $path && str_starts_with($old, self::DIR . '/')) {
            Images::forget($old);
        }

        return $member;
    }
}

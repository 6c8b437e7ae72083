<?php

namespace App\Services\Members;

use App\Exceptions\ApiException;
use App\Move\MoveTables;
use App\Services\Support\Images;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Facades\Storage;
use Symfony\Component\HttpFoundation\Response;

/**
 * The ID card an app user sent, as staff see it: the file stored at the
 * path in users.id_card on the private `local` disk. A path is only used
 * when it stays below the disk's root (MoveTables::safePath): a value that
 * climbs out ("../.env") or is absolute is treated as no card.
 *
 * The answer carries the bytes with the type read from their content: an
 * image (JPEG, PNG, WebP) as itself, anything else as a download of
 * unknown type, so that a stored file is never run as a page by the
 * browser. It is never kept by a browser or proxy cache.
 */
final class IdCards
{
    /**
     * Whether a stored users.id_card value names a file that is there and
     * may be read: what "has_id_card" tells the pages.
     */
    public static function has(?string $path): bool
    {
        if ($path === null || ! MoveTables::safePath($path)) {
            return false;
        }
        $disk = Storage::disk('local');

        return $disk->exists($path) && ($disk->getDriver()->getMetadata($path)['type'] ?? null) === 'file';
    }

    /** The user's ID card, else 404 "no_id_card". */
    public function ofUser(?int $userId): Response
    {
        $path = $userId !== null ? DB::table('users')->where('id', $userId)->value('id_card') : null;
        if (! self::has($path)) {
            throw self::none();
        }
        $bytes = Storage::disk('local')->get($path);
        $type = Images::typeOf($bytes);

        $headers = [
            'Content-Type' => $type ?? 'application/octet-stream',
            'Cache-Control' => 'private, no-store',
            'X-Content-Type-Options' => 'nosniff',
        ];
        if ($type === null) {
            $headers['Content-Disposition'] = 'attachment; filename="id-card"';
        }

        return response($bytes, 200, $headers);
    }

    private static function none(): ApiException
    {
        return new ApiException(404, 'no_id_card', __('requests.errors.no_id_card'));
    }
}

<?php

namespace App\Services\Support;

use App\Exceptions\ApiException;
use Illuminate\Http\Request;
use Illuminate\Http\UploadedFile;
use Illuminate\Support\Facades\Storage;
use Illuminate\Support\Str;

/**
 * Photos sent by the desk (a member's photo as a file upload, a drop-in's
 * photo as a data: URL from the camera). The type is decided by the bytes,
 * never by the client's file name or declared type, so a script renamed
 * photo.jpg is refused; stored files get a name the server chooses, on the
 * public disk that the gateway serves under /storage/.
 */
class Images
{
    public const UPLOAD_MAX_BYTES = 5 * 1024 * 1024;

    public const DATA_URL_MAX_BYTES = 2 * 1024 * 1024;

    /** Extension stored for each accepted content type. */
    private const EXTENSIONS = [
        'image/jpeg' => 'jpg',
        'image/png' => 'png',
        'image/webp' => 'webp',
    ];

    /**
     * The bytes of an uploaded image file, or a 422 on $field when the file
     * is missing, unreadable, too large or not a JPEG/PNG/WebP image.
     */
    public static function fromUpload(UploadedFile $file, string $field): string
    {
        if (! $file->isValid()) {
            throw self::refusal($field, $file->getError() === UPLOAD_ERR_INI_SIZE || $file->getError() === UPLOAD_ERR_FORM_SIZE
                ? __('members.fields.photoTooLarge', ['mb' => 5])
                : __('members.fields.photoType'));
        }
        $size = $file->getSize();
        if ($size === false || $size > self::UPLOAD_MAX_BYTES) {
            throw self::refusal($field, __('members.fields.photoTooLarge', ['mb' => 5]));
        }
        $bytes = @file_get_contents($file->getRealPath() ?: $file->getPathname());
        if (! is_string($bytes) || strlen($bytes) > self::UPLOAD_MAX_BYTES) {
            throw self::refusal($field, __('members.fields.photoTooLarge', ['mb' => 5]));
        }
        self::checkType($bytes, $field);

        return $bytes;
    }

    /**
     * The bytes of the image file a form carries in $field, null without
     * one. Only a file upload is taken: a text in $field is refused (422).
     */
    public static function optionalUpload(Request $request, string $field): ?string
    {
        $file = $request->file($field);
        if ($file instanceof UploadedFile) {
            return self::fromUpload($file, $field);
        }
        if ($file !== null || ! in_array($request->input($field), [null, ''], true)) {
            throw self::refusal($field, __('members.fields.photoType'));
        }

        return null;
    }

    /**
     * The bytes of a base64 data: URL image (data:image/...;base64,...), or a
     * 422 on $field when it is not such a URL, decodes to more than 2 MB or
     * is not a JPEG/PNG/WebP image whatever type the URL declares.
     */
    public static function fromDataUrl(string $value, string $field): string
    {
        if (preg_match('#^data:image/[a-z0-9.+-]+;base64,#i', $value, $head) !== 1) {
            throw self::refusal($field, __('members.fields.photoType'));
        }
        $payload = substr($value, strlen($head[0]));
        // Base64 grows the data by 4/3: refuse before decoding a huge text.
        if (strlen($payload) > intdiv(self::DATA_URL_MAX_BYTES * 4, 3) + 8) {
            throw self::refusal($field, __('members.fields.photoTooLarge', ['mb' => 2]));
        }
        $bytes = base64_decode(preg_replace('/\s+/', '', $payload) ?? '', true);
        if ($bytes === false || $bytes === '') {
            throw self::refusal($field, __('members.fields.photoType'));
        }
        if (strlen($bytes) > self::DATA_URL_MAX_BYTES) {
            throw self::refusal($field, __('members.fields.photoTooLarge', ['mb' => 2]));
        }
        self::checkType($bytes, $field);

        return $bytes;
    }

    /**
     * Stores checked image bytes on the public disk under $dir/ with a
     * random name and the extension of their real type; returns the path
     * relative to the disk (such as "members/3f….jpg").
     */
    public static function store(string $bytes, string $dir): string
    {
        $type = self::typeOf($bytes);
        if ($type === null) {
            // Callers pass bytes already checked; never store anything else.
            throw new \InvalidArgumentException('Not an accepted image.');
        }
        $path = trim($dir, '/') . '/' . Str::random(40) . '.' . self::EXTENSIONS[$type];
        Storage::disk('public')->put($path, $bytes);

        return $path;
    }

    /**
     * Deletes a stored image (a path returned by store()); nothing happens for
     * null, an empty text, a URL or a path that leaves the disk's folders.
     */
    public static function forget(?string $path): void
    {
        if ($path === null || $path === '' || str_contains($path, '..') || str_contains($path, '://') || str_starts_with($path, '/')) {
            return;
        }
        Storage::disk('public')->delete($path);
    }

    /** The public URL of a stored image path, or null. */
    public static function url(?string $path): ?string
    {
        if ($path === null || $path === '') {
            return null;
        }
        if (str_contains($path, '://')) {
            return $path;
        }

        return Storage::disk('public')->url($path);
    }

    /** The accepted content type of the bytes (by their content), or null. */
    public static function typeOf(string $bytes): ?string
    {
        $type = (new \finfo(FILEINFO_MIME_TYPE))->buffer($bytes);
        if (! is_string($type) || ! isset(self::EXTENSIONS[$type])) {
            return null;
        }
        // finfo looks at the first bytes only; make sure the signature is
        // really the one of the type it reported.
        $ok = match ($type) {
            'image/jpeg' => str_starts_with($bytes, "\xFF\xD8\xFF"),
            'image/png' => str_starts_with($bytes, "\x89PNG\r\n\x1A\n"),
            'image/webp' => str_starts_with($bytes, 'RIFF') && substr($bytes, 8, 4) === 'WEBP',
        };

        return $ok ? $type : null;
    }

    private static function checkType(string $bytes, string $field): void
    {
        if (self::typeOf($bytes) === null) {
            throw self::refusal($field, __('members.fields.photoType'));
        }
    }

    private static function refusal(string $field, string $message): ApiException
    {
        return new ApiException(422, 'validation_failed', __('messages.validation_failed'), [$field => [$message]]);
    }
}

<?php

namespace App\Services\Editor;

use App\Exceptions\ApiException;
use Illuminate\Http\Request;

/**
 * The desk a request comes from, as its X-Desk-Device header names it: 1 to
 * 191 visible ASCII characters. It identifies the desk, it proves nothing.
 */
final class DeskDevice
{
    public const HEADER = 'X-Desk-Device';

    /** The desk's id, or null when the request names none (or an unusable one). */
    public static function of(Request $request): ?string
    {
        $id = trim((string) $request->headers->get(self::HEADER, ''));

        return preg_match('/^[\x21-\x7e]{1,191}$/D', $id) === 1 ? $id : null;
    }

    /** The desk's id; a request that names none is refused. */
    public static function required(Request $request): string
    {
        $id = self::of($request);
        if ($id === null) {
            $message = __('editor.device_required');
            throw new ApiException(422, 'desk_device_required', $message, ['device' => [$message]]);
        }

        return $id;
    }
}

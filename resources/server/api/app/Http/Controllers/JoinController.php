<?php

namespace App\Http\Controllers;

use App\Models\Gym;
use Illuminate\Database\QueryException;
use Illuminate\Http\Request;
use Illuminate\Http\Response;

/**
 * GET /join on a gym's PC: the page a phone opens from the QR code of the
 * desktop program. It names the gym and the address to type in Tarvo on
 * the gym's other PCs and phones, in the request's language. The hosted
 * service has no such page (404).
 */
class JoinController
{
    public function __invoke(Request $request): Response
    {
        if (config('tarvo.server') !== 'gym-pc') {
            abort(404);
        }
        try {
            $gym = Gym::query()->orderBy('id')->value('name');
        } catch (QueryException) {
            $gym = null;
        }
        $gym = is_string($gym) && $gym !== '' ? $gym : (string) config('tarvo.gym_name');
        $address = $request->getSchemeAndHttpHost();
        $locale = app()->getLocale();
        $dir = $locale === 'ar' ? 'rtl' : 'ltr';

        $html = '<!doctype html><html lang="' . e($locale) . '" dir="' . $dir . '"><head><meta charset="utf-8">'
            . '<meta name="viewport" content="width=device-width, initial-scale=1">'
            . '<title>' . e(__('messages.join.title')) . '</title>'
            . '<style>body{font:16px/1.5 system-ui,sans-serif;max-width:32rem;margin:3rem auto;padding:0 1rem;color:#111}'
            . 'code{display:block;direction:ltr;unicode-bidi:isolate;font-size:1.1rem;padding:.75rem;background:#f1f1f1;border-radius:.5rem;word-break:break-all}</style>'
            . '</head><body>'
            . '<p>tarvo</p>'
            . '<h1><bdi>' . e($gym) . '</bdi></h1>'
            . '<p>' . e(__('messages.join.body')) . '</p>'
            . '<code>' . e($address) . '</code>'
            . '</body></html>';

        return response($html, 200, [
            'Content-Type' => 'text/html; charset=utf-8',
            'Cache-Control' => 'no-store',
            'Content-Security-Policy' => "default-src 'none'; style-src 'unsafe-inline'",
        ]);
    }
}

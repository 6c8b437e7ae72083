<?php

namespace App\Http\Middleware;

use Closure;
use Illuminate\Http\Request;
use Symfony\Component\HttpFoundation\Response;

/**
 * Answers every request in the language its Accept-Language asks for:
 * the best of the languages the server speaks ("tarvo.locales"), by the
 * header's weights and then its order, a regional tag ("ar-DZ") counting
 * for its language; anything else gets the default language ("tarvo.default_locale").
 * The answer names its language in Content-Language.
 */
class SetLocale
{
    public function handle(Request $request, Closure $next): Response
    {
        $locale = self::choose((string) $request->headers->get('Accept-Language', ''));
        app()->setLocale($locale);

        $response = $next($request);
        $response->headers->set('Content-Language', $locale);

        return $response;
    }

    /** The supported language that a header value ("ar-DZ,ar;q=0.9,fr;q=0.8") prefers most. */
    public static function choose(string $header): string
    {
        $supported = (array) config('tarvo.locales');
        $best = null;
        $bestWeight = 0.0;
        foreach (explode(',', $header) as $item) {
            $parts = explode(';', $item);
            $language = strtolower(trim(explode('-', str_replace('_', '-', trim($parts[0])), 2)[0]));
            $weight = 1.0;
            foreach (array_slice($parts, 1) as $parameter) {
                if (preg_match('/^\s*q\s*=\s*([01](?:\.\d{0,3})?)\s*$/i', $parameter, $m) === 1) {
                    $weight = (float) $m[1];
                }
            }
            // Equal weights keep the header's order: only a higher one wins.
            if ($weight > $bestWeight && in_array($language, $supported, true)) {
                $best = $language;
                $bestWeight = $weight;
            }
        }

        return $best ?? (string) config('tarvo.default_locale');
    }
}

<?php

namespace App\Http\Middleware;

use App\Support\Blanks;
use Closure;
use Illuminate\Http\Request;
use Illuminate\Validation\ValidationException;
use Symfony\Component\HttpFoundation\Response;

/**
 * Refuses API input that holds control characters, before any route reads
 * it: every string of the query and of the body, at any depth, is looked
 * at, and each one that holds a C0 control (U+0000 to U+001F), DEL
 * (U+007F) or a C1 control (U+0080 to U+009F) is a 422 with a field error
 * under its dotted name ("membership.start_date", "items.0.note"). Fields
 * typed in a text area (MULTI_LINE, by the last part of their name) may
 * hold tabs and line breaks (CR, LF). Blanks at either end of a value
 * (App\Support\Blanks: the tab, line ends and next-line that card
 * readers and scanners send around a code) are not looked at: the door
 * reads a code without them, as the desk does. Text that is not valid
 * UTF-8 is left to the route's own rules.
 */
class RefuseControlCharacters
{
    /** Names of the fields that hold several lines of text. */
    public const MULTI_LINE = ['address', 'body', 'description', 'note', 'notes', 'reason'];

    private const SINGLE_LINE_PATTERN = '/[\x{00}-\x{1F}\x{7F}-\x{9F}]/u';

    private const MULTI_LINE_PATTERN = '/[\x{00}-\x{08}\x{0B}\x{0C}\x{0E}-\x{1F}\x{7F}-\x{9F}]/u';

    public function handle(Request $request, Closure $next): Response
    {
        $fields = [];
        self::collect($request->query->all(), '', $fields);
        self::collect($request->input(), '', $fields);
        if ($fields !== []) {
            $message = __('validation.control_characters');

            throw ValidationException::withMessages(array_fill_keys(array_keys($fields), [$message]));
        }

        return $next($request);
    }

    /** Whether a text holds a control character that the field may not hold. */
    public static function refused(string $text, bool $multiLine): bool
    {
        return preg_match($multiLine ? self::MULTI_LINE_PATTERN : self::SINGLE_LINE_PATTERN, Blanks::trim($text)) === 1;
    }

    /**
     * @param  array<mixed>  $values
     * @param  array<string, true>  $fields  the refused fields found so far, by dotted name
     */
    private static function collect(array $values, string $prefix, array &$fields): void
    {
        foreach ($values as $key => $value) {
            $name = $prefix . $key;
            if (is_array($value)) {
                self::collect($value, $name . '.', $fields);
            } elseif (is_string($value) && self::refused($value, in_array((string) $key, self::MULTI_LINE, true))) {
                $fields[$name] = true;
            }
        }
    }
}

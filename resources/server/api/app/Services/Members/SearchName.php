<?php

namespace App\Services\Members;

use Illuminate\Support\Facades\DB;
use Normalizer;

/**
 * A member's name as the members list searches and sorts it: accents
 * removed (the combining marks U+0300..U+036F after canonical
 * decomposition, so é, è, ê, ë, à, ç... lose them), lower-cased, and the
 * French ligatures œ and æ written oe and ae. Other scripts keep their
 * letters and marks: an Arabic name stays as typed (its vowel marks are
 * not in that range, and the text is recomposed at the end).
 *
 * Kept in gym_members.search_name on every save (App\Models\Member), and
 * applied to the searched text, so that a LIKE on the column finds
 * "Hélène" for "helene" on any database.
 */
final class SearchName
{
    public static function of(?string $name): string
    {
        $text = Normalizer::normalize((string) $name, Normalizer::FORM_D);
        if ($text === false) {
            // Not valid UTF-8: searched as it is, lower-cased.
            return mb_strtolower((string) $name);
        }
        $text = preg_replace('/[\x{0300}-\x{036F}]+/u', '', $text) ?? $text;
        $text = strtr(mb_strtolower($text), ['œ' => 'oe', 'æ' => 'ae']);

        return Normalizer::normalize($text, Normalizer::FORM_C) ?: $text;
    }

    /**
     * Writes search_name again for every member of a gym, from their names:
     * rows that reached the table without the model (a gym imported from an
     * export made before the column existed) have none.
     */
    public static function refresh(int $gymId): int
    {
        $count = 0;
        DB::table('gym_members')->where('gym_id', $gymId)->select(['id', 'full_name', 'search_name'])
            ->chunkById(500, static function ($members) use ($gymId, &$count): void {
                foreach ($members as $member) {
                    $name = self::of($member->full_name);
                    if ($name !== $member->search_name) {
                        DB::table('gym_members')->where('gym_id', $gymId)->where('id', $member->id)->update(['search_name' => $name]);
                        $count++;
                    }
                }
            });

        return $count;
    }
}

<?php

namespace App\Support;

/** The numbers of a paged list answer. */
final class Paging
{
    /** The last page of $total rows at $perPage a page; an empty list still has page 1. */
    public static function lastPage(int $total, int $perPage): int
    {
        return max(1, (int) ceil($total / $perPage));
    }

    /**
     * The `meta` of one page showing $shown rows: where the page stands and
     * the (1-based) positions of its first and last rows, null when empty.
     *
     * @return array{current_page: int, last_page: int, per_page: int, total: int, from: int|null, to: int|null}
     */
    public static function meta(int $page, int $perPage, int $total, int $shown): array
    {
        $from = $shown === 0 ? null : ($page - 1) * $perPage + 1;

        return [
            'current_page' => $page,
            'last_page' => self::lastPage($total, $perPage),
            'per_page' => $perPage,
            'total' => $total,
            'from' => $from,
            'to' => $from === null ? null : $from + $shown - 1,
        ];
    }
}

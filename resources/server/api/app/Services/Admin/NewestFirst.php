<?php

namespace App\Services\Admin;

use App\Support\Paging;
use Illuminate\Database\Eloquent\Model;
use Illuminate\Database\Query\Builder;
use Illuminate\Support\Collection;

/**
 * One page of an administrators' list, newest first ({data, meta}): the
 * page's ids are read from the (searched) table query, then their models
 * loaded in that order and shaped by $rows. A page past the end shows the
 * last one.
 */
final class NewestFirst
{
    /**
     * @param  class-string<Model>  $model
     * @param  callable(Collection<int, Model>): list<array<string, mixed>>  $rows
     * @return array{data: list<array<string, mixed>>, meta: array<string, int|null>}
     */
    public static function page(Builder $query, string $model, mixed $page, int $perPage, callable $rows): array
    {
        $total = (clone $query)->count();
        $page = min(max(1, (int) ($page ?? 1)), Paging::lastPage($total, $perPage));
        $ids = $query->orderByDesc('created_at')->orderByDesc('id')->forPage($page, $perPage)->pluck('id')->all();
        $models = $model::query()->whereIn('id', $ids)->get()->keyBy('id');
        $shown = collect($ids)->map(static fn ($id) => $models[$id]);

        return [
            'data' => $rows($shown),
            'meta' => Paging::meta($page, $perPage, $total, $shown->count()),
        ];
    }
}

<?php

namespace App\Services\Shop;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Supplier;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * The gym's suppliers. Names are trimmed and unique per gym whatever their
 * case, among the suppliers not deleted. Deleting is a soft delete: the
 * deliveries keep the name they were recorded with.
 */
final class Suppliers
{
    /** @return list<array{id: string, name: string, phone: ?string, note: ?string, purchases_count: int}> by name */
    public function list(Gym $gym): array
    {
        $counts = DB::table('purchases')->where('gym_id', $gym->id)->whereNotNull('supplier_id')
            ->groupBy('supplier_id')->select('supplier_id', DB::raw('count(*) as n'));

        return DB::table('suppliers as s')->where('s.gym_id', $gym->id)->whereNull('s.deleted_at')
            ->leftJoinSub($counts, 'c', 'c.supplier_id', '=', 's.id')
            ->orderByRaw('lower(s.name)')->orderBy('s.id')
            ->get(['s.id', 's.name', 's.phone', 's.note', 'c.n'])
            ->map(static fn (object $s): array => ['id' => $s->id, 'name' => $s->name, 'phone' => $s->phone, 'note' => $s->note, 'purchases_count' => (int) ($s->n ?? 0)])
            ->values()->all();
    }

    public function find(Gym $gym, mixed $id): Supplier
    {
        return (is_string($id) && Str::isUuid($id) ? Supplier::query()->where('gym_id', $gym->id)->whereKey(strtolower($id))->first() : null)
            ?? throw new ApiException(404, 'not_found', __('stock.errors.supplier_not_found'));
    }

    /** The gym's supplier (not deleted) of that name, whatever its case and surrounding blanks. */
    public static function named(Gym $gym, string $name, ?string $except = null): ?Supplier
    {
        return Supplier::query()->where('gym_id', $gym->id)
            ->whereRaw('lower(name) = ?', [mb_strtolower(trim($name))])
            ->when($except !== null, static fn ($q) => $q->whereKeyNot($except))
            ->orderBy('created_at')->first();
    }

    /** @param array{name: string, phone?: ?string, note?: ?string} $body */
    public function create(Gym $gym, array $body): Supplier
    {
        return Supplier::query()->create(['gym_id' => $gym->id] + self::fields($body));
    }

    /** @param array{name: string, phone?: ?string, note?: ?string} $body */
    public function update(Supplier $supplier, array $body): Supplier
    {
        $supplier->fill(self::fields($body))->save();

        return $supplier;
    }

    public function delete(Supplier $supplier): void
    {
        $supplier->delete();
    }

    /** @return array{name: string, phone: ?string, note: ?string} */
    private static function fields(array $body): array
    {
        $text = static fn (mixed $v): ?string => $v === null || trim((string) $v) === '' ? null : trim((string) $v);

        return ['name' => trim((string) $body['name']), 'phone' => $text($body['phone'] ?? null), 'note' => $text($body['note'] ?? null)];
    }
}

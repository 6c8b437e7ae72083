<?php

namespace App\Services\Shop;

use App\Exceptions\ApiException;
use App\Models\Gym;
use App\Models\Product;
use App\Models\Purchase;
use App\Models\PurchaseItem;
use App\Models\Supplier;
use App\Support\Money;
use App\Support\Paging;
use DateTimeInterface;
use Illuminate\Support\Carbon;
use Illuminate\Support\Facades\DB;
use Illuminate\Support\Str;

/**
 * Deliveries of goods, all in one transaction or nothing:
 * - the supplier is `supplier_id` (one of the gym's), or `supplier_name`:
 *   the known supplier of that name (trimmed, whatever its case), else a new
 *   supplier of that name; neither: no supplier;
 * - the delivery takes the gym's next delivery number;
 * - each line (a product of the gym, not deleted) adds its quantity to the
 *   stock through StockLedger as a "purchase" movement naming the delivery,
 *   and makes the product's cost the weighted average of the shelf and the
 *   delivery: (stock × cost + quantity × unit cost) ÷ (stock + quantity);
 *   with nothing (or less) on the shelf or no cost known the unit cost is
 *   taken as it is; a line without a unit cost leaves the cost alone. A
 *   product listed twice is handled line after line. A given expiry date
 *   replaces the product's;
 * - total = Σ unit cost × quantity (÷ 1000 for grams at a cost per kg).
 */
final class Deliveries
{
    public const PER_PAGE = 20;

    public const MAX_PER_PAGE = 100;

    /** decimal(12, 2) holds up to 9999999999.99. */
    private const MAX_CENTS = 999999999999;

    /** @param array<string, mixed> $body the validated body */
    public function record(Gym $gym, array $body, ?int $by, ?DateTimeInterface $at = null): Purchase
    {
        $now = Carbon::instance($at ?? Carbon::now());
        $lines = array_values($body['items']);
        $products = self::products($gym, $lines);

        $errors = [];
        $supplier = null;
        if (($body['supplier_id'] ?? null) !== null) {
            $id = strtolower((string) $body['supplier_id']);
            $supplier = Str::isUuid($id) ? Supplier::query()->where('gym_id', $gym->id)->whereKey($id)->first() : null;
            if ($supplier === null) {
                $errors['supplier_id'][] = __('stock.errors.supplier_not_found');
            }
        }
        $total = 0;
        foreach ($lines as $n => $line) {
            $product = $products[strtolower((string) $line['product_id'])] ?? null;
            if ($product === null) {
                $errors["items.$n.product_id"][] = __('stock.product_unavailable');

                continue;
            }
            if (($line['unit_cost'] ?? null) !== null) {
                $total += ShopSale::lineTotal(Money::cents($line['unit_cost']), (int) $line['quantity'], $product->weighed());
            }
        }
        if ($errors === [] && $total > self::MAX_CENTS) {
            $errors['items'][] = __('sales.fields.saleTooLarge');
        }
        if ($errors !== []) {
            throw new ApiException(422, 'validation_failed', __('stock.errors.invalid'), $errors);
        }

        $name = trim((string) ($body['supplier_name'] ?? ''));
        $note = trim((string) ($body['note'] ?? ''));

        return DB::transaction(static function () use ($gym, $by, $now, $lines, $products, $supplier, $name, $note, $total): Purchase {
            if ($supplier === null && $name !== '') {
                $supplier = Suppliers::named($gym, $name) ?? Supplier::query()->create(['gym_id' => $gym->id, 'name' => $name]);
            }

            $purchase = new Purchase([
                'gym_id' => $gym->id,
                'number' => OrderNumbers::nextIn($gym, 'purchases'),
                'supplier_id' => $supplier?->id,
                'supplier_name' => $supplier?->name,
                'received_at' => $now,
                'note' => $note === '' ? null : $note,
                'total' => Money::value($total),
                'recorded_by' => $by,
            ]);
            $purchase->created_at = $now;
            $purchase->updated_at = $now;
            $purchase->save();

            foreach ($lines as $position => $line) {
                $product = $products[strtolower((string) $line['product_id'])];
                $quantity = (int) $line['quantity'];
                $unitCost = ($line['unit_cost'] ?? null) !== null ? Money::cents($line['unit_cost']) : null;
                self::receive($gym, $product, $quantity, $unitCost, $line['expires_on'] ?? null, $purchase, $by, $now);

                $item = new PurchaseItem([
                    'gym_id' => $gym->id,
                    'purchase_id' => $purchase->id,
                    'product_id' => $product->id,
                    'name' => $product->name,
                    'unit' => $product->unit,
                    'quantity' => $quantity,
                    'unit_cost' => $unitCost !== null ? Money::value($unitCost) : null,
                    'expires_on' => $line['expires_on'] ?? null,
                    'position' => $position,
                ]);
                $item->created_at = $now;
                $item->updated_at = $now;
                $item->save();
            }

            return $purchase;
        });
    }

    /** The new cost in cents after receiving $quantity at $unitCost onto $stock at $cost. */
    public static function averageCost(?int $stock, ?int $cost, int $quantity, ?int $unitCost): ?int
    {
        if ($unitCost === null) {
            return $cost;
        }
        if ($stock === null || $stock <= 0 || $cost === null) {
            return $unitCost;
        }
        $sum = $stock * $cost + $quantity * $unitCost;
        $count = $stock + $quantity;

        // Half away from zero, in integers (both terms are ≥ 0 here).
        return intdiv(2 * $sum + $count, 2 * $count);
    }

    /**
     * One line onto the shelf: the stock, the cost and the expiry date.
     * A product whose stock was not counted starts being counted here, with
     * what arrived: it is set to 0 first, so that the delivery's movement
     * reads from 0 to the quantity and the history needs no "opening" entry.
     */
    private static function receive(Gym $gym, Product $product, int $quantity, ?int $unitCost, ?string $expiresOn, Purchase $purchase, ?int $by, Carbon $now): void
    {
        $row = DB::table('products')->where('gym_id', $gym->id)->where('id', $product->id)->first(['stock', 'cost_price']);
        $stock = $row->stock === null ? null : (int) $row->stock;
        $cost = $row->cost_price === null ? null : Money::cents($row->cost_price);
        if ($stock === null) {
            DB::table('products')->where('id', $product->id)->whereNull('stock')->update(['stock' => 0]);
        }
        $product->stock = $stock ?? 0;
        StockLedger::move($gym, $product, $quantity, 'purchase', null, $by, ['purchase_id' => $purchase->id], $now);

        $changes = [];
        $newCost = self::averageCost($stock, $cost, $quantity, $unitCost);
        if ($newCost !== $cost) {
            $changes['cost_price'] = Money::column($newCost);
        }
        if ($expiresOn !== null) {
            $changes['expires_on'] = $expiresOn;
        }
        if ($changes !== []) {
            DB::table('products')->where('id', $product->id)->update($changes + ['updated_at' => $now]);
        }
    }

    /**
     * The gym's products (not deleted) the lines name, by id.
     *
     * @param  list<array<string, mixed>>  $lines
     * @return array<string, Product>
     */
    private static function products(Gym $gym, array $lines): array
    {
        // Only well-formed ids are looked up: PostgreSQL refuses to compare a uuid column with any other text.
        $ids = array_values(array_unique(array_filter(array_map(static fn ($line) => strtolower((string) ($line['product_id'] ?? '')), $lines), static fn (string $id) => Str::isUuid($id))));

        return $ids === [] ? [] : Product::query()->where('gym_id', $gym->id)->whereIn('id', $ids)->get()
            ->keyBy(static fn (Product $p) => strtolower($p->id))->all();
    }

    /**
     * The gym's deliveries, newest first, one page at a time, in a fixed
     * number of queries: the page with its supplier and recorder, then the
     * page's lines.
     *
     * @return array{data: list<array<string, mixed>>, meta: array<string, int|null>}
     */
    public function page(Gym $gym, mixed $page, mixed $perPage): array
    {
        $perPage = min(self::MAX_PER_PAGE, max(1, (int) ($perPage ?? self::PER_PAGE)));
        $query = DB::table('purchases as p')->where('p.gym_id', $gym->id);
        $total = (clone $query)->count();
        $page = min(max(1, (int) ($page ?? 1)), Paging::lastPage($total, $perPage));

        $rows = $query
            ->leftJoin('suppliers as s', static fn ($j) => $j->on('s.id', '=', 'p.supplier_id')->on('s.gym_id', '=', 'p.gym_id'))
            ->leftJoin('users as u', 'u.id', '=', 'p.recorded_by')
            ->orderByDesc('p.received_at')->orderByDesc('p.number')
            ->forPage($page, $perPage)
            ->get(['p.id', 'p.number', 'p.received_at', 'p.supplier_id', 'p.supplier_name', 'p.note', 'p.total',
                's.name as supplier_current', 's.deleted_at as supplier_deleted_at', 'u.name as user_name']);

        return ['data' => self::answers($rows->all()), 'meta' => Paging::meta($page, $perPage, $total, $rows->count())];
    }

    /** One delivery as the list answers it. */
    public function answer(Purchase $purchase): array
    {
        $row = DB::table('purchases as p')->where('p.id', $purchase->id)
            ->leftJoin('suppliers as s', 's.id', '=', 'p.supplier_id')
            ->leftJoin('users as u', 'u.id', '=', 'p.recorded_by')
            ->first(['p.id', 'p.number', 'p.received_at', 'p.supplier_id', 'p.supplier_name', 'p.note', 'p.total',
                's.name as supplier_current', 's.deleted_at as supplier_deleted_at', 'u.name as user_name']);

        return self::answers([$row])[0];
    }

    /**
     * @param  list<object>  $rows
     * @return list<array<string, mixed>>
     */
    private static function answers(array $rows): array
    {
        $ids = array_map(static fn (object $r) => $r->id, $rows);
        $items = $ids === [] ? collect() : DB::table('purchase_items')->whereIn('purchase_id', $ids)
            ->orderBy('position')->orderBy('id')->get()->groupBy('purchase_id');

        return array_map(static function (object $r) use ($items): array {
            $supplier = null;
            if ($r->supplier_id !== null && $r->supplier_current !== null && $r->supplier_deleted_at === null) {
                $supplier = ['id' => $r->supplier_id, 'name' => $r->supplier_current];
            } elseif ($r->supplier_name !== null) {
                // A deleted supplier: the name the delivery was recorded with.
                $supplier = ['name' => $r->supplier_name];
            }

            return [
                'id' => $r->id,
                'number' => (int) $r->number,
                'received_at' => Carbon::parse($r->received_at, 'UTC')->utc()->toIso8601ZuluString(),
                'supplier' => $supplier,
                'items' => ($items[$r->id] ?? collect())->map(static fn (object $i): array => [
                    'product_id' => $i->product_id,
                    'name' => $i->name,
                    'quantity' => (int) $i->quantity,
                    'unit_cost' => $i->unit_cost === null ? null : Money::value(Money::cents($i->unit_cost)),
                    'unit' => $i->unit,
                    'expires_on' => $i->expires_on === null ? null : substr((string) $i->expires_on, 0, 10),
                ])->values()->all(),
                'note' => $r->note,
                'total' => Money::value(Money::cents($r->total)),
                'recorded_by' => $r->user_name !== null ? ['name' => $r->user_name] : null,
            ];
        }, array_values($rows));
    }
}

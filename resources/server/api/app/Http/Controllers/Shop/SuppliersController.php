<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\SupplierRequest;
use App\Models\Supplier;
use App\Services\Shop\Suppliers;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;
use Illuminate\Support\Facades\DB;

/**
 * The gym's suppliers: GET (by name, with their number of deliveries),
 * POST, PUT shop/suppliers/{supplier} ({data: supplier}) and DELETE (soft,
 * {data: null}).
 */
class SuppliersController
{
    public function __construct(private Suppliers $suppliers)
    {
    }

    public function index(Request $request): JsonResponse
    {
        return response()->json(['data' => $this->suppliers->list(GymAccess::gym($request))]);
    }

    public function store(SupplierRequest $request): JsonResponse
    {
        $supplier = $this->suppliers->create(GymAccess::gym($request), $request->validated());

        return response()->json(['data' => $this->answer($supplier)], 201);
    }

    public function update(SupplierRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $supplier = $this->suppliers->update($this->suppliers->find($gym, $request->route('supplier')), $request->validated());

        return response()->json(['data' => $this->answer($supplier)]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $this->suppliers->delete($this->suppliers->find(GymAccess::gym($request), $request->route('supplier')));

        return response()->json(['data' => null]);
    }

    /** @return array<string, mixed> */
    private function answer(Supplier $supplier): array
    {
        return ['id' => $supplier->id, 'name' => $supplier->name, 'phone' => $supplier->phone, 'note' => $supplier->note,
            'purchases_count' => DB::table('purchases')->where('gym_id', $supplier->gym_id)->where('supplier_id', $supplier->id)->count()];
    }
}

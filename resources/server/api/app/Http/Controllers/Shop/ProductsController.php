<?php

namespace App\Http\Controllers\Shop;

use App\Http\Middleware\GymAccess;
use App\Http\Requests\Shop\ProductRequest;
use App\Http\Requests\Shop\StockAdjustRequest;
use App\Models\Product;
use App\Services\Shop\ProductAnswer;
use App\Services\Shop\Products;
use App\Services\Shop\StockAdjustments;
use App\Services\Support\Images;
use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;

/**
 * The shop's catalogue:
 * - GET shop/products: the products by name (costs only for manage_shop).
 * - POST shop/products, POST shop/products/{product}/update: the product
 *   form as multipart, with an optional `image` file ({data: product}).
 * - DELETE shop/products/{product}: soft delete, {data: null}.
 * - POST shop/products/{product}/stock: a manual stock change, {data: product}.
 */
class ProductsController
{
    public function __construct(private Products $products)
    {
    }

    public function index(Request $request): JsonResponse
    {
        $withCost = GymAccess::can($request, 'manage_shop');

        return response()->json(['data' => $this->products->list(GymAccess::gym($request))
            ->map(static fn (Product $p): array => ProductAnswer::of($p, $withCost))->values()->all()]);
    }

    public function store(ProductRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $product = $this->products->create($gym, $request->validated(), Images::optionalUpload($request, 'image'), self::by($request));

        return response()->json(['data' => ProductAnswer::of($product, true)], 201);
    }

    public function update(ProductRequest $request): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $product = $this->products->find($gym, $request->route('product'));
        $product = $this->products->update($gym, $product, $request->validated(), Images::optionalUpload($request, 'image'), $request->boolean('remove_image'), self::by($request));

        return response()->json(['data' => ProductAnswer::of($product, true)]);
    }

    public function destroy(Request $request): JsonResponse
    {
        $this->products->delete($this->products->find(GymAccess::gym($request), $request->route('product')));

        return response()->json(['data' => null]);
    }

    public function adjust(StockAdjustRequest $request, StockAdjustments $adjustments): JsonResponse
    {
        $gym = GymAccess::gym($request);
        $product = $this->products->find($gym, $request->route('product'));
        $body = $request->validated();
        $product = $adjustments->adjust($gym, $product, (int) $body['change'], $body['reason'], $body['note'] ?? null, self::by($request));

        return response()->json(['data' => ProductAnswer::of($product, true)]);
    }


    private static function by(Request $request): ?int
    {
        $id = $request->user()?->getAuthIdentifier();

        return $id === null ? null : (int) $id;
    }
}

<?php

use App\Http\Controllers\Shop\CashController;
use App\Http\Controllers\Shop\MovementsController;
use App\Http\Controllers\Shop\OrdersController;
use App\Http\Controllers\Shop\ProductsController;
use App\Http\Controllers\Shop\PurchasesController;
use App\Http\Controllers\Shop\ReportController;
use App\Http\Controllers\Shop\StockCountController;
use App\Http\Controllers\Shop\SuppliersController;
use Illuminate\Support\Facades\Route;

// The shop: its catalogue and stock (manage_shop), the desk's sales and the
// cash drawer (sell_products). The till reads the catalogue too.
$uuid = '[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}';

Route::get('shop/products', [ProductsController::class, 'index'])->middleware('gym:sell_products,manage_shop');
Route::post('shop/products', [ProductsController::class, 'store'])->middleware('gym:manage_shop');
Route::post('shop/products/{product}/update', [ProductsController::class, 'update'])->middleware('gym:manage_shop')->where('product', $uuid);
Route::delete('shop/products/{product}', [ProductsController::class, 'destroy'])->middleware('gym:manage_shop')->where('product', $uuid);
Route::post('shop/products/{product}/stock', [ProductsController::class, 'adjust'])->middleware('gym:manage_shop')->where('product', $uuid);
Route::get('shop/movements', [MovementsController::class, 'index'])->middleware('gym:manage_shop');

Route::get('shop/purchases', [PurchasesController::class, 'index'])->middleware('gym:manage_shop');
Route::post('shop/purchases', [PurchasesController::class, 'store'])->middleware('gym:manage_shop');
Route::post('shop/stock-count', [StockCountController::class, 'store'])->middleware('gym:manage_shop');
Route::get('shop/suppliers', [SuppliersController::class, 'index'])->middleware('gym:manage_shop');
Route::post('shop/suppliers', [SuppliersController::class, 'store'])->middleware('gym:manage_shop');
Route::put('shop/suppliers/{supplier}', [SuppliersController::class, 'update'])->middleware('gym:manage_shop')->where('supplier', $uuid);
Route::delete('shop/suppliers/{supplier}', [SuppliersController::class, 'destroy'])->middleware('gym:manage_shop')->where('supplier', $uuid);

Route::get('shop/orders', [OrdersController::class, 'index'])->middleware('gym:sell_products');
Route::post('shop/orders', [OrdersController::class, 'store'])->middleware('gym:sell_products');
Route::post('shop/orders/{order}/cancel', [OrdersController::class, 'cancel'])->middleware('gym:sell_products')->where('order', $uuid);
Route::post('shop/orders/{order}/complete', [OrdersController::class, 'complete'])->middleware('gym:sell_products')->where('order', $uuid);
Route::post('shop/orders/{order}/refund', [OrdersController::class, 'refund'])->middleware('gym:manage_shop')->where('order', $uuid);
Route::get('shop/report', [ReportController::class, 'show'])->middleware('gym:view_reports');

Route::get('shop/cash', [CashController::class, 'show'])->middleware('gym:sell_products');
Route::post('shop/cash/open', [CashController::class, 'open'])->middleware('gym:sell_products');
Route::post('shop/cash/close', [CashController::class, 'close'])->middleware('gym:sell_products');
Route::get('shop/cash/sessions', [CashController::class, 'sessions'])->middleware('gym:manage_shop');

<?php

use App\Http\Controllers\Members\DropInsController;
use App\Http\Controllers\Members\DropInTypesController;
use Illuminate\Support\Facades\Route;

// Single sessions sold to visitors, and the kinds of session the desk sells
// (under gyms/{gym}).
Route::middleware('gym:sell_sessions')->group(function (): void {
    Route::get('drop-ins', [DropInsController::class, 'index']);
    Route::post('drop-ins', [DropInsController::class, 'store']);
    Route::post('drop-ins/{dropIn}/cancel', [DropInsController::class, 'cancel']);
});

Route::get('drop-in-types', [DropInTypesController::class, 'index'])->middleware('gym:sell_sessions,manage_plans');
Route::middleware('gym:manage_plans')->group(function (): void {
    Route::post('drop-in-types', [DropInTypesController::class, 'store']);
    Route::put('drop-in-types/{type}', [DropInTypesController::class, 'update']);
    Route::delete('drop-in-types/{type}', [DropInTypesController::class, 'destroy']);
});

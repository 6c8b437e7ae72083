<?php

use App\Http\Controllers\Gym\EquipmentController;
use App\Http\Controllers\Gym\GymProfileController;
use Illuminate\Support\Facades\Route;

// What members see of the gym in their app: its profile, photos and
// equipment. Changed by those who manage the gym (they read it so too).
Route::middleware('gym:manage_gym')->group(function (): void {
    Route::get('', [GymProfileController::class, 'show']);
    Route::put('', [GymProfileController::class, 'update']);
    Route::post('update', [GymProfileController::class, 'images']);

    Route::get('equipment', [EquipmentController::class, 'index']);
    Route::post('equipment', [EquipmentController::class, 'store']);
    // A multipart POST with _method=PUT (a new photo) arrives here too.
    Route::put('equipment/{equipment}', [EquipmentController::class, 'update'])->whereNumber('equipment');
    Route::delete('equipment/{equipment}', [EquipmentController::class, 'destroy'])->whereNumber('equipment');
});

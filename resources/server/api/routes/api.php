<?php

use App\Http\Controllers\ServerController;
use Illuminate\Support\Facades\Route;

Route::get('health', [ServerController::class, 'health']);

Route::prefix('v1')->group(function (): void {
    Route::get('server', [ServerController::class, 'show']);
});

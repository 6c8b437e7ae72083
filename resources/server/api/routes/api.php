<?php

use App\Http\Controllers\Admin\AdminGymsController;
use App\Http\Controllers\Admin\AdminUsersController;
use App\Http\Controllers\AuthController;
use App\Http\Controllers\GymMoveController;
use App\Http\Controllers\ManagedGymsController;
use App\Http\Controllers\RegisterGymController;
use App\Http\Controllers\ServerController;
use Illuminate\Support\Facades\Route;

// A gym is named by its number in every path.
Route::pattern('gym', '[0-9]+');

Route::get('health', [ServerController::class, 'health']);

Route::prefix('v1')->group(function (): void {
    Route::get('server', [ServerController::class, 'show']);

    Route::post('auth/login', [AuthController::class, 'login']);
    Route::post('auth/session', [AuthController::class, 'session']);
    Route::post('auth/logout', [AuthController::class, 'logout']);
    Route::post('auth/register-gym', RegisterGymController::class)->middleware('registration.open');

    Route::middleware('auth.api')->group(function (): void {
        Route::get('auth/me', [AuthController::class, 'me']);
        Route::put('auth/profile', [AuthController::class, 'updateProfile']);
        Route::get('me/managed-gyms', ManagedGymsController::class);

        // The platform's administration, for its administrators only.
        Route::prefix('admin')->middleware('super.admin')->group(function (): void {
            Route::get('gyms', [AdminGymsController::class, 'index']);
            Route::post('gyms/{id}/toggle-verification', [AdminGymsController::class, 'toggleVerification'])->whereNumber('id');
            Route::get('users', [AdminUsersController::class, 'index']);
            Route::post('users/{id}/toggle-ban', [AdminUsersController::class, 'toggleBan'])->whereNumber('id');
        });

        Route::get('gyms/{gym}/move/export', [GymMoveController::class, 'export'])->whereNumber('gym');
        Route::get('gyms/{gym}/move/file', [GymMoveController::class, 'file'])->whereNumber('gym');
        Route::post('gyms/{gym}/move/finish', [GymMoveController::class, 'finish'])->whereNumber('gym');

        // The gym's own data, one file per area under routes/gym/; every
        // route there names the abilities it needs through the "gym" middleware.
        Route::prefix('gyms/{gym}')->group(function (): void {
            foreach (glob(base_path('routes/gym/*.php')) ?: [] as $file) {
                require $file;
            }
        });
    });
});

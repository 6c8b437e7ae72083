<?php

use App\Http\Controllers\Members\IdCardsController;
use App\Http\Controllers\Members\SubscriptionRequestsController;
use Illuminate\Support\Facades\Route;

// What members asked for from the app: to join the gym or to renew
// (under gyms/{gym}).
Route::middleware('gym:approve_requests')->group(function (): void {
    Route::get('subscription-requests', [SubscriptionRequestsController::class, 'index']);
    Route::post('subscription-requests/{subscriptionRequest}/approve', [SubscriptionRequestsController::class, 'approve']);
    Route::post('subscription-requests/{subscriptionRequest}/reject', [SubscriptionRequestsController::class, 'reject']);
    Route::get('subscription-requests/{subscriptionRequest}/id-card', [IdCardsController::class, 'request']);
});

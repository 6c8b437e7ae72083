<?php

use App\Http\Controllers\Reports\DashboardController;
use App\Http\Controllers\Reports\FinancesController;
use App\Http\Controllers\Reports\PaymentsController;
use Illuminate\Support\Facades\Route;

// The business in figures: the dashboard (each figure answered only to the
// abilities that may see it), finances and the payments list.
Route::get('dashboard', [DashboardController::class, 'show'])->middleware('gym:view_dashboard');
Route::get('dashboard/revenue-chart', [DashboardController::class, 'revenueChart'])->middleware('gym:view_reports');
Route::get('finances', [FinancesController::class, 'show'])->middleware('gym:view_reports');
Route::get('finances/subscriptions', [FinancesController::class, 'subscriptions'])->middleware('gym:view_reports');
Route::get('payments', [PaymentsController::class, 'index'])->middleware('gym:view_payments');

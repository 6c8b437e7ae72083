<?php

use App\Http\Controllers\Members\DebtsController;
use App\Http\Controllers\Members\DropInsController;
use App\Http\Controllers\Members\MemberBinController;
use App\Http\Controllers\Members\MembersController;
use App\Http\Controllers\Members\MembershipsController;
use Illuminate\Support\Facades\Route;

// Members, their memberships and debts, the members' bin, and the single
// sessions sold to visitors (under gyms/{gym}).
Route::middleware('gym:manage_members')->group(function (): void {
    Route::get('members', [MembersController::class, 'index']);
    Route::post('members', [MembersController::class, 'store']);
    Route::put('members/{member}', [MembersController::class, 'update']);
    // The same edit as a form, which may carry a photo.
    Route::post('members/{member}/update', [MembersController::class, 'update']);
    Route::delete('members/{member}', [MembersController::class, 'destroy']);

    Route::post('members/{member}/memberships', [MembershipsController::class, 'store']);
    Route::put('members/{member}/memberships/{membership}', [MembershipsController::class, 'update']);
    Route::post('members/{member}/memberships/{membership}/cancel', [MembershipsController::class, 'cancel']);

    Route::post('members/{member}/debts', [DebtsController::class, 'store']);
    Route::post('members/{member}/debts/pay', [DebtsController::class, 'pay']);
    Route::delete('members/{member}/debts/{debt}', [DebtsController::class, 'destroy']);

    Route::get('member-bin', [MemberBinController::class, 'index']);
    Route::post('member-bin/restore', [MemberBinController::class, 'restore']);
    Route::post('member-bin/delete', [MemberBinController::class, 'delete']);
    Route::delete('member-bin', [MemberBinController::class, 'empty']);
});

Route::middleware('gym:sell_sessions')->group(function (): void {
    Route::post('drop-ins', [DropInsController::class, 'store']);
    Route::post('drop-ins/{dropIn}/cancel', [DropInsController::class, 'cancel']);
});

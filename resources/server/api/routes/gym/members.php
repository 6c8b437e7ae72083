<?php

use App\Http\Controllers\Members\BadgeImportController;
use App\Http\Controllers\Members\DebtsController;
use App\Http\Controllers\Members\IdCardsController;
use App\Http\Controllers\Members\MemberAppController;
use App\Http\Controllers\Members\MemberBinController;
use App\Http\Controllers\Members\MemberCardController;
use App\Http\Controllers\Members\MemberFaceController;
use App\Http\Controllers\Members\MembersController;
use App\Http\Controllers\Members\MembershipsController;
use Illuminate\Support\Facades\Route;

// Members, their memberships and debts, their app account and ID card, and
// the members' bin (under gyms/{gym}).
Route::middleware('gym:manage_members')->group(function (): void {
    Route::get('members', [MembersController::class, 'index']);
    Route::post('members', [MembersController::class, 'store']);
    Route::post('members/badges', BadgeImportController::class);
    Route::get('members/{member}', [MembersController::class, 'show']);
    Route::put('members/{member}', [MembersController::class, 'update']);
    // The same edit as a form, which may carry a photo.
    Route::post('members/{member}/update', [MembersController::class, 'update']);
    Route::delete('members/{member}', [MembersController::class, 'destroy']);

    Route::post('members/{member}/memberships', [MembershipsController::class, 'store']);
    Route::put('members/{member}/memberships/{membership}', [MembershipsController::class, 'update']);
    Route::post('members/{member}/memberships/{membership}/cancel', [MembershipsController::class, 'cancel']);

    Route::post('members/{member}/card/regenerate', [MemberAppController::class, 'regenerateCard']);
    Route::post('members/{member}/reset-code', [MemberAppController::class, 'resetCode']);
    Route::post('members/{member}/link-code', [MemberAppController::class, 'linkCode']);
    Route::delete('members/{member}/app-link', [MemberAppController::class, 'unlink']);
    Route::get('members/{member}/id-card', [IdCardsController::class, 'member']);
    Route::get('members/{member}/card', [MemberCardController::class, 'show']);
    Route::put('members/{member}/face', [MemberFaceController::class, 'update']);
    Route::delete('members/{member}/face', [MemberFaceController::class, 'destroy']);

    Route::get('members/{member}/debts', [DebtsController::class, 'index']);
    Route::post('members/{member}/debts', [DebtsController::class, 'store']);
    Route::post('members/{member}/debts/pay', [DebtsController::class, 'pay']);
    Route::delete('members/{member}/debts/{debt}', [DebtsController::class, 'destroy']);

    Route::get('member-bin', [MemberBinController::class, 'index']);
    Route::post('member-bin/restore', [MemberBinController::class, 'restore']);
    Route::post('member-bin/delete', [MemberBinController::class, 'delete']);
    Route::delete('member-bin', [MemberBinController::class, 'empty']);
});

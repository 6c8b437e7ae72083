<?php

use App\Http\Controllers\Members\MemberBinController;
use App\Http\Controllers\Members\MembersController;
use App\Http\Controllers\Members\MembershipsController;
use Illuminate\Support\Facades\Route;

// Members, their memberships and the members' bin (under gyms/{gym}).
Route::middleware('gym:manage_members')->group(function (): void {
    Route::get('members', [MembersController::class, 'index']);
    Route::post('members', [MembersController::class, 'store']);
    Route::delete('members/{member}', [MembersController::class, 'destroy']);
    Route::post('members/{member}/memberships/{membership}/cancel', [MembershipsController::class, 'cancel']);

    Route::get('member-bin', [MemberBinController::class, 'index']);
    Route::post('member-bin/restore', [MemberBinController::class, 'restore']);
    Route::post('member-bin/delete', [MemberBinController::class, 'delete']);
    Route::delete('member-bin', [MemberBinController::class, 'empty']);
});

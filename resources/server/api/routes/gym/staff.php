<?php

use App\Http\Controllers\Staff\StaffController;
use Illuminate\Support\Facades\Route;

// The gym's staff list: for the staff page and for choosing a group's coach.
Route::get('staff', [StaffController::class, 'index'])->middleware('gym:manage_staff,manage_plans');
// Adding, changing and removing staff; which roles the actor may touch is the service's rule.
Route::post('staff', [StaffController::class, 'store'])->middleware('gym:manage_staff');
Route::put('staff/{entry}', [StaffController::class, 'update'])->middleware('gym:manage_staff')->whereNumber('entry');
Route::delete('staff/{entry}', [StaffController::class, 'destroy'])->middleware('gym:manage_staff')->whereNumber('entry');

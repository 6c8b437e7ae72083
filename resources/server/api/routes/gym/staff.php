<?php

use App\Http\Controllers\Staff\StaffController;
use Illuminate\Support\Facades\Route;

// The gym's staff list: for the staff page and for choosing a group's coach.
Route::get('staff', [StaffController::class, 'index'])->middleware('gym:manage_staff,manage_plans');

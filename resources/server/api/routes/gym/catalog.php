<?php

use App\Http\Controllers\Catalog\GroupController;
use App\Http\Controllers\Catalog\PlanController;
use App\Http\Controllers\Catalog\SectionController;
use Illuminate\Support\Facades\Route;

// Plans, sections and groups: any staff member reads them (the desk sells
// memberships with them); changing them needs manage_plans.
$uuid = '[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}';

Route::get('plans', [PlanController::class, 'index'])->middleware('gym');
Route::post('plans', [PlanController::class, 'store'])->middleware('gym:manage_plans');
Route::put('plans/{plan}', [PlanController::class, 'update'])->middleware('gym:manage_plans')->where('plan', $uuid);
Route::post('plans/{plan}/toggle-status', [PlanController::class, 'toggle'])->middleware('gym:manage_plans')->where('plan', $uuid);
Route::delete('plans/{plan}', [PlanController::class, 'destroy'])->middleware('gym:manage_plans')->where('plan', $uuid);

Route::get('sections', [SectionController::class, 'index'])->middleware('gym');
Route::post('sections', [SectionController::class, 'store'])->middleware('gym:manage_plans');
Route::put('sections/{section}', [SectionController::class, 'update'])->middleware('gym:manage_plans')->where('section', $uuid);
Route::delete('sections/{section}', [SectionController::class, 'destroy'])->middleware('gym:manage_plans')->where('section', $uuid);

Route::get('groups', [GroupController::class, 'index'])->middleware('gym');
Route::post('groups', [GroupController::class, 'store'])->middleware('gym:manage_plans');
Route::put('groups/{group}', [GroupController::class, 'update'])->middleware('gym:manage_plans')->where('group', $uuid);
Route::delete('groups/{group}', [GroupController::class, 'destroy'])->middleware('gym:manage_plans')->where('group', $uuid);
Route::get('groups/{group}/members', [GroupController::class, 'members'])->middleware('gym:manage_plans,manage_members')->where('group', $uuid);

<?php

use App\Http\Controllers\Editor\EditorController;
use Illuminate\Support\Facades\Route;

// The gym's editor device: every desk reads the status and the editor
// device sends its heartbeats; naming or clearing it needs manage_gym.
Route::get('editor', [EditorController::class, 'show'])->middleware('gym');
Route::put('editor', [EditorController::class, 'claim'])->middleware('gym:manage_gym');
Route::delete('editor', [EditorController::class, 'clear'])->middleware('gym:manage_gym');
Route::post('editor/heartbeat', [EditorController::class, 'heartbeat'])->middleware('gym');

<?php

use App\Http\Controllers\Backup\BackupController;
use Illuminate\Support\Facades\Route;

// The copy of the gym's records that the desktop keeps in a folder on the PC.
Route::get('backup', [BackupController::class, 'show'])->middleware('gym:manage_gym');

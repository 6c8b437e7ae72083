<?php

use App\Http\Controllers\Desk\DeskExportController;
use Illuminate\Support\Facades\Route;

// What the front desks keep on their PCs to work without the server. The
// desk copy holds the members area (members, their money, visits): it needs
// both the members and the check-in abilities, as the desks that download
// it. The check-in list and the face templates serve the door.
Route::get('desk/data', [DeskExportController::class, 'data'])->middleware(['gym:manage_members', 'gym:record_attendance']);
Route::get('attendance/offline-roster', [DeskExportController::class, 'roster'])->middleware('gym:record_attendance');
Route::get('attendance/faces', [DeskExportController::class, 'faces'])->middleware('gym:record_attendance');

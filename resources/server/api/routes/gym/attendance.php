<?php

use App\Http\Controllers\Attendance\AttendanceDayController;
use App\Http\Controllers\Attendance\CheckinController;
use App\Http\Controllers\Attendance\DoorMembersController;
use App\Http\Controllers\Attendance\LiveController;
use Illuminate\Support\Facades\Route;

// Check-ins at the door, every way in, and the member search of a check-in
// by hand (under gyms/{gym}). The check-in list the desks keep is in desk.php.
Route::middleware('gym:record_attendance')->group(function (): void {
    Route::post('attendance/scan', [CheckinController::class, 'scan']);
    Route::post('attendance/code', [CheckinController::class, 'code']);
    Route::post('attendance/manual', [CheckinController::class, 'manual']);
    Route::post('attendance/face', [CheckinController::class, 'face']);
    Route::post('attendance/badge', [CheckinController::class, 'badge']);
    Route::get('attendance/members', [DoorMembersController::class, 'index']);
    Route::get('attendance/live', [LiveController::class, 'index']);
    Route::get('attendance', [AttendanceDayController::class, 'index']);
    Route::post('attendance/{checkin}/void', [AttendanceDayController::class, 'void'])
        ->where('checkin', '[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}');
});

<?php

use App\Http\Controllers\Gym\AnnouncementsController;
use Illuminate\Support\Facades\Route;

// The gym's posts on its page in the members' app, optionally notified to
// the members' phones.
Route::middleware('gym:manage_gym')->group(function (): void {
    Route::get('announcements', [AnnouncementsController::class, 'index']);
    Route::post('announcements', [AnnouncementsController::class, 'store']);
    Route::put('announcements/{announcement}', [AnnouncementsController::class, 'update'])->whereNumber('announcement');
    Route::delete('announcements/{announcement}', [AnnouncementsController::class, 'destroy'])->whereNumber('announcement');
});

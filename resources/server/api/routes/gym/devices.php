<?php

use App\Http\Controllers\Devices\AttendanceSettingsController;
use App\Http\Controllers\Devices\DevicesController;
use App\Http\Controllers\Devices\DeviceUsersController;
use App\Http\Controllers\Devices\MemberDeviceController;
use Illuminate\Support\Facades\Route;

// The gym's fingerprint terminals, their people and the attendance
// settings (manage_gym), and a member on the terminals (manage_members),
// under gyms/{gym}. The terminals' own requests come under /iclock/.
$uuid = '[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}';

Route::middleware('gym:manage_gym')->group(function () use ($uuid): void {
    Route::get('devices', [DevicesController::class, 'index']);
    Route::post('devices', [DevicesController::class, 'store']);
    Route::get('devices/{device}', [DevicesController::class, 'show'])->where('device', $uuid);
    Route::put('devices/{device}', [DevicesController::class, 'update'])->where('device', $uuid);
    Route::delete('devices/{device}', [DevicesController::class, 'destroy'])->where('device', $uuid);
    Route::post('devices/{device}/copy-fingerprints', [DevicesController::class, 'copy'])->where('device', $uuid);

    Route::get('devices/{device}/users', [DeviceUsersController::class, 'index'])->where('device', $uuid);
    Route::post('devices/{device}/sync-users', [DeviceUsersController::class, 'sync'])->where('device', $uuid);
    Route::delete('devices/{device}/users/{pin}', [DeviceUsersController::class, 'destroy'])->where(['device' => $uuid, 'pin' => '[0-9A-Za-z]{1,32}']);

    Route::get('settings/attendance', [AttendanceSettingsController::class, 'show']);
    Route::put('settings/attendance', [AttendanceSettingsController::class, 'update']);
});

Route::middleware('gym:manage_members')->group(function () use ($uuid): void {
    Route::get('members/{member}/device', [MemberDeviceController::class, 'show'])->where('member', $uuid);
    Route::post('members/{member}/device', [MemberDeviceController::class, 'store'])->where('member', $uuid);
    Route::delete('members/{member}/device', [MemberDeviceController::class, 'destroy'])->where('member', $uuid);
    Route::post('members/{member}/device/link', [MemberDeviceController::class, 'link'])->where('member', $uuid);
    Route::post('members/{member}/device/enroll', [MemberDeviceController::class, 'enroll'])->where('member', $uuid);
});

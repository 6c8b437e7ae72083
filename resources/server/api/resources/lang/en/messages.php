<?php

return [

    // Standard texts of the error envelope, by HTTP status.
    'http' => [
        400 => 'Bad request.',
        401 => 'Unauthenticated.',
        402 => 'Payment required.',
        403 => 'Forbidden.',
        404 => 'Not found.',
        405 => 'Method not allowed.',
        409 => 'Conflict.',
        413 => 'The request is too large.',
        419 => 'The session has expired.',
        423 => 'Locked.',
        426 => 'Upgrade required.',
        429 => 'Too many requests.',
        500 => 'Server error.',
        503 => 'Service unavailable.',
    ],
    'retry_in' => 'Too many requests. Try again in :seconds second.|Too many requests. Try again in :seconds seconds.',
    'disk_full' => 'The gym server\'s disk is full, so this could not be saved. Free some space on it, then try again.',
    'validation_failed' => 'The given data was invalid.',

    'upgrade_required' => 'This version of Tarvo Desktop is too old for this server. Install the update to continue.',

    'idempotency' => [
        'invalid_key' => 'The Idempotency-Key header must be 1 to 255 visible ASCII characters.',
        'reused' => 'This Idempotency-Key was already used for a different request.',
        'in_progress' => 'This request is still being processed. Try again in a moment.',
    ],

    'move' => [
        'bad_signature' => 'This file reference is not valid.',
        'file_gone' => 'The file no longer exists.',
        'wrong_password' => 'The password is not correct.',
        'bad_copy_time' => 'The copy time is not valid.',
        'changed' => 'The gym changed after the copy was made.',
        'owner_only' => 'Only the gym owner can move the gym.',
        'already_moved' => 'This gym was already moved.',
    ],

    'join' => [
        'title' => "Join this gym's Tarvo server",
        'body' => "Open Tarvo on the gym's other PCs or on your phone, choose “Change” under the sign-in form and type this address:",
    ],

    'gym' => [
        'forbidden' => 'You do not have the right to do this in this gym.',
        'not_found' => 'This gym does not exist or you are not on its staff.',
    ],

];

<?php

return [

    'failed' => 'These credentials do not match our records.',
    'banned' => 'This account is suspended.',
    'throttle' => 'Too many sign-in attempts. Try again in :seconds second.|Too many sign-in attempts. Try again in :seconds seconds.',
    'current_password' => 'The current password is not correct.',
    'session_unavailable' => "This server keeps no browser session for this page's address.",
    'registration_closed' => 'This server already serves its gym. Register a new gym on Tarvo online.',
    'registration_throttle' => 'Too many registrations from this address. Try again in :seconds second.|Too many registrations from this address. Try again in :seconds seconds.',
    'lookup_throttle' => 'Too many account checks. Try again in :seconds second.|Too many account checks. Try again in :seconds seconds.',

];

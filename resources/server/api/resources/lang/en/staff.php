<?php

return [
    'not_found' => 'This staff member does not exist.',
    'already_staff' => 'This person is already on your staff.',
    'owner_locked' => "Nobody can give or take the owner's role.",
    'self_locked' => 'You cannot change or remove your own place on the staff.',
    'managers_only_owner' => 'Only the owner can add, change or remove managers.',
    'unknown_role' => 'Choose manager, receptionist or trainer.',
    'account_details_required' => 'No account found. Enter a name and a temporary password to create one.',
    'account_field_required' => 'Fill this in to create the account.',
    'login_invalid' => 'Enter a valid phone number or email address.',

    'attributes' => [
        'login' => 'phone or email',
        'role' => 'role',
        'name' => 'full name',
        'password' => 'temporary password',
    ],
];

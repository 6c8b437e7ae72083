<?php

return [
    'type_not_found' => 'This type of session does not exist.',
    'type_name_taken' => 'A session type already has this name.',
    'date_invalid' => 'Choose a day written YYYY-MM-DD.',
    'amount_invalid' => 'The amount must be a number, 0 or more.',

    'attributes' => [
        'name' => 'name',
        'price' => 'price',
        'is_active' => 'available',
        'date' => 'day',
        'photo' => 'photo',
        'amount' => 'amount',
    ],
];

<?php

return [

    'period' => [
        'required' => 'Choose the start and end dates.',
        'invalid_date' => 'Enter a date as YYYY-MM-DD.',
        'end_before_start' => 'The end date is before the start date.',
        'too_long' => 'A report covers at most two years.',
    ],

    'months' => 'Choose from 1 to 24 months.',
];

<?php

return [

    'period' => [
        'required' => 'Choisissez la date de début et la date de fin.',
        'invalid_date' => 'Saisissez la date au format AAAA-MM-JJ.',
        'end_before_start' => 'La date de fin est avant la date de début.',
        'too_long' => 'Un rapport couvre au plus deux ans.',
    ],

    'months' => 'Choisissez entre 1 et 24 mois.',
];

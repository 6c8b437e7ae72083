<?php

return [
    'type_not_found' => "Ce type de séance n'existe pas.",
    'type_name_taken' => 'Un type de séance porte déjà ce nom.',
    'date_invalid' => 'Choisissez un jour écrit AAAA-MM-JJ.',
    'amount_invalid' => 'Le montant doit être un nombre égal ou supérieur à 0.',

    'attributes' => [
        'name' => 'nom',
        'price' => 'prix',
        'is_active' => 'disponible',
        'date' => 'jour',
        'photo' => 'photo',
        'amount' => 'montant',
    ],
];

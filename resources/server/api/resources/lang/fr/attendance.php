<?php

return [
    'date_invalid' => 'Choisissez un jour écrit AAAA-MM-JJ.',
    'date_in_future' => "Ce jour n'est pas encore arrivé.",
    'reason_too_long' => 'Le motif ne peut pas dépasser 255 caractères.',
    'already_voided' => 'Cette entrée est déjà annulée.',
];

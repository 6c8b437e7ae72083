<?php

return [
    'schedule_format' => 'Chaque séance doit avoir un jour et des heures au format HH:MM (00:00 à 23:59).',
    'slot_format' => 'Chaque plage horaire doit avoir des heures au format HH:MM (00:00 à 23:59).',
    'end_before_start' => 'Une séance doit finir après son début.',
    'slot_end_before_start' => 'Une plage horaire doit finir après son début.',
    'unknown_section' => 'Choisissez des sections de cette salle.',
    'coach_not_staff' => "L'entraîneur doit faire partie du personnel de cette salle.",
    'coach_name_with_coach' => "Laissez le nom de l'entraîneur vide lorsqu'un compte du personnel entraîne le groupe.",

    'attributes' => [
        'name' => 'nom',
        'price' => 'prix',
        'duration_days' => 'durée',
        'sessions_limit' => 'séances',
        'description' => 'description',
        'features' => 'ce qui est inclus',
        'features.*' => 'ce qui est inclus',
        'section_ids' => 'sections',
        'sport' => 'sport',
        'allowed_days' => 'jours',
        'time_slots' => 'plages horaires',
        'weekly_limit' => 'visites par semaine',
        'counts_at_door' => 'compté à sa propre porte',
        'capacity' => 'places',
        'coach_id' => 'entraîneur',
        'coach_name' => "nom de l'entraîneur",
        'color' => 'couleur',
        'schedule' => 'horaires des séances',
        'is_active' => 'actif',
        'is_featured' => 'mise en avant',
    ],
];

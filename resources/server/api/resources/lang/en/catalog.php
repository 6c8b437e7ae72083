<?php

return [
    'schedule_format' => 'Each class time needs a day and times written HH:MM (00:00 to 23:59).',
    'slot_format' => 'Each time slot needs times written HH:MM (00:00 to 23:59).',
    'end_before_start' => 'A class must end after it starts.',
    'slot_end_before_start' => 'A time slot must end after it starts.',
    'unknown_section' => 'Choose sections of this gym.',
    'coach_not_staff' => "The coach must be on this gym's staff.",
    'coach_name_with_coach' => 'Leave the coach name empty when a staff account coaches the group.',

    'attributes' => [
        'name' => 'name',
        'price' => 'price',
        'duration_days' => 'duration',
        'sessions_limit' => 'sessions',
        'description' => 'description',
        'features' => "what's included",
        'features.*' => "what's included",
        'section_ids' => 'sections',
        'sport' => 'sport',
        'allowed_days' => 'days',
        'time_slots' => 'time slots',
        'weekly_limit' => 'visits per week',
        'counts_at_door' => 'counted at its own door',
        'capacity' => 'places',
        'coach_id' => 'coach',
        'coach_name' => 'coach name',
        'color' => 'colour',
        'schedule' => 'class times',
        'is_active' => 'active',
        'is_featured' => 'highlight',
    ],
];

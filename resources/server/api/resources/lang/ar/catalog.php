<?php

return [
    'schedule_format' => 'يجب أن تحتوي كل حصة على يوم وأوقات بصيغة HH:MM (من 00:00 إلى 23:59).',
    'slot_format' => 'يجب أن تحتوي كل فترة زمنية على أوقات بصيغة HH:MM (من 00:00 إلى 23:59).',
    'end_before_start' => 'يجب أن تنتهي الحصة بعد بدايتها.',
    'slot_end_before_start' => 'يجب أن تنتهي الفترة الزمنية بعد بدايتها.',
    'unknown_section' => 'اختر أقساماً تابعة لهذه القاعة.',
    'coach_not_staff' => 'يجب أن يكون المدرب من طاقم هذه القاعة.',
    'coach_name_with_coach' => 'اترك اسم المدرب فارغاً عندما يدرّب المجموعة حساب من الطاقم.',

    'attributes' => [
        'name' => 'الاسم',
        'price' => 'السعر',
        'duration_days' => 'المدة',
        'sessions_limit' => 'الحصص',
        'description' => 'الوصف',
        'features' => 'ما يشمله',
        'features.*' => 'ما يشمله',
        'section_ids' => 'الأقسام',
        'sport' => 'الرياضة',
        'allowed_days' => 'الأيام',
        'time_slots' => 'الفترات الزمنية',
        'weekly_limit' => 'الزيارات في الأسبوع',
        'counts_at_door' => 'يُحتسب عند بابه الخاص',
        'capacity' => 'الأماكن',
        'coach_id' => 'المدرب',
        'coach_name' => 'اسم المدرب',
        'color' => 'اللون',
        'schedule' => 'مواعيد الحصص',
        'is_active' => 'نشط',
        'is_featured' => 'إبراز',
    ],
];

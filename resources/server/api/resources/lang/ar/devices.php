<?php

return [
    'not_found' => 'هذا الجهاز غير موجود.',
    'serial_taken' => 'يوجد جهاز مسجل بهذا الرقم التسلسلي.',
    'serial_format' => 'الرقم التسلسلي يحتوي فقط على حروف وأرقام وشرطات.',
    'unknown_section' => 'اختر قسما من هذه القاعة.',
    'user_not_found' => 'هذا المعرف غير موجود على الجهاز.',
    'member_not_found' => 'هذا العضو غير موجود.',
    'pin_not_on_device' => 'لا يوجد جهاز في القاعة بهذا المعرف.',
    'pin_taken' => 'عضو آخر لديه معرف الجهاز هذا.',
    'no_devices' => 'لا يوجد جهاز بصمات في القاعة بعد.',
    'sharing_off' => 'فعّل مشاركة البصمات أولا.',
    'unknown_user' => 'لا أحد في القاعة لديه معرف الجهاز هذا.',
    'new_address' => 'اتصل الجهاز من عنوان جديد: :address (السابق: :before).',

    'geofence_needs_location' => 'حدّد موقع القاعة في ملفها أولاً قبل اختيار تسجيل الدخول حسب الموقع.',

    'attributes' => [
        'name' => 'الاسم',
        'serial_number' => 'الرقم التسلسلي',
        'section_id' => 'الباب',
        'direction' => 'الاتجاه',
        'pin' => 'معرف الجهاز',
        'device_id' => 'الجهاز',
        'share_fingerprints' => 'مشاركة البصمات',
        'device_removal_days' => 'الأيام قبل الحذف',
        'allow_face_checkin' => 'الدخول بالتعرّف على الوجه',
        'self_checkin_mode' => 'تسجيل الدخول الذاتي',
        'geofence_radius_m' => 'نصف القطر',
        'allow_member_qr' => 'رموز QR من التطبيق',
        'allow_card' => 'البطاقات المطبوعة',
        'allow_checkin_code' => 'رموز الدخول',
        'q' => 'البحث',
        'linked' => 'التصفية',
    ],
];

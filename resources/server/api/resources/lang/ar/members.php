<?php

return [

    'fields' => [
        'invalid' => 'بعض الحقول تحتاج إلى تصحيح.',
        'nameRequired' => 'أدخل الاسم الكامل.',
        'phoneInvalid' => 'يبدو رقم الهاتف هذا قصيرًا جدًا.',
        'birthDateInvalid' => 'يجب أن يكون تاريخ الميلاد في الماضي.',
        'checkinCodeFormat' => 'رمز الدخول مكوّن من 4 أرقام.',
        'checkinCodeTaken' => 'لدى عضو آخر هذا الرمز بالفعل.',
        'badgeNumberFormat' => 'يجب أن يحتوي رقم البطاقة على أرقام فقط.',
        'badgeNumberTaken' => 'لدى عضو آخر هذه البطاقة بالفعل.',
        'devicePinTaken' => 'لدى عضو آخر معرّف البصمة هذا بالفعل.',
        'idTaken' => 'هذا السجل موجود بالفعل. أعد تحميل الصفحة لرؤيته.',
    ],

    'errors' => [
        'member_not_found' => 'هذا العضو غير موجود أو تم حذفه.',
        'membership_not_found' => 'هذا الاشتراك غير موجود.',
        'plan_not_found' => 'هذه الخطة لم تعد موجودة.',
        'group_not_found' => 'هذه المجموعة لم تعد موجودة.',
        'group_full' => 'هذه المجموعة ممتلئة.',
        'duration_required' => 'حدّد مدة أو تاريخ انتهاء.',
        'end_before_start' => 'تاريخ الانتهاء قبل تاريخ البداية.',
        'paid_more_than_price' => 'المبلغ المدفوع أكبر من السعر.',
        'membership_not_active' => 'لا يمكن إلغاء إلا اشتراك نشط.',
    ],


];
